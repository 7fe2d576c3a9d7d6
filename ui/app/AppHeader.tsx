import { Header, HeaderGlobalAction, HeaderGlobalBar, HeaderName, Tag } from '@carbon/react';
import { Logout, Moon, Sun } from '@carbon/icons-react';
import { useTranslation } from 'react-i18next';
import { logout } from '../client/actions';
import { readDisplay, readObject } from '../client/read';
import { useAuthStatus, useHealth } from '../client/sources';
import { ActionError, useActionError } from '../shared/ActionError';
import { hrefFor } from '../shared/hashRouter';
import { DesktopNotifications } from '../notifications/DesktopNotifications';
import { ConnectionStatus } from './ConnectionStatus';
import { useThemeState } from './ThemeState';

export function AccountTag({ status }: { status: unknown }) {
  const { t } = useTranslation();
  if (status === null || status === undefined) return null;
  const reply = readObject(status);
  if (reply.authenticated === true) {
    return (
      <Tag id="account-tag" type="blue" size="sm">
        {readDisplay(reply.email) ?? t('auth.authenticated')}
      </Tag>
    );
  }
  return (
    <Tag id="account-tag" type="warm-gray" size="sm">
      {t('auth.notAuthenticated')}
    </Tag>
  );
}

export function AppHeader() {
  const { t } = useTranslation();
  const { isDark, toggle } = useThemeState();
  const health = useHealth(5000);
  const authStatus = useAuthStatus(10000);
  const logoutFailure = useActionError();

  return (
    <Header aria-label="Velumo Desktop">
      <HeaderName href={hrefFor('/')} prefix="Halvik">
        Velumo
      </HeaderName>
      <HeaderGlobalBar>
        <div className="header-status">
          <div className="header-status__tags">
            <ConnectionStatus health={health} />
            <AccountTag status={authStatus.data} />
          </div>
        </div>
        <DesktopNotifications connected={health.connected} authStatus={authStatus.data} />
        <HeaderGlobalAction aria-label={t('common.toggleTheme')} tooltipAlignment="end" onClick={toggle}>
          {isDark ? <Sun size={20} /> : <Moon size={20} />}
        </HeaderGlobalAction>
        <HeaderGlobalAction
          aria-label={t('auth.logout')}
          tooltipAlignment="end"
          // No confirmation: the account tag follows the next status reply. A
          // failure is shown below the button rather than swallowed.
          onClick={() => void logoutFailure.run(logout)}
        >
          <Logout size={20} />
        </HeaderGlobalAction>
      </HeaderGlobalBar>
      <ActionError className="header-action-error" error={logoutFailure.error} onClose={logoutFailure.clear} />
    </Header>
  );
}
