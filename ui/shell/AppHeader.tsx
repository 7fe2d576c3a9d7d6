import { Header, HeaderGlobalAction, HeaderGlobalBar, HeaderName, Tag } from '@carbon/react';
import { Logout, Moon, Sun } from '@carbon/icons-react';
import { useTranslation } from 'react-i18next';
import { logout } from '../client/actions';
import type { AuthStatusReply, HealthReply } from '../client/replies';
import { useAuthStatus, useHealth } from '../client/sources';
import { hrefFor } from './hashRouter';
import { useThemeState } from './ThemeState';

// Replies are outside input: only a text or a number is ever put on screen.
function shownText(value: unknown): string | null {
  return typeof value === 'string' || typeof value === 'number' ? String(value) : null;
}

export function ConnectionTag({ connected, health }: { connected: boolean; health: HealthReply | null }) {
  const { t } = useTranslation();
  if (!connected) {
    return (
      <Tag type="red" size="sm">
        {t('common.disconnected')}
      </Tag>
    );
  }
  return (
    <Tag type="green" size="sm">
      {`Connected v${shownText(health?.version) ?? '?'}`}
    </Tag>
  );
}

export function AccountTag({ status }: { status: AuthStatusReply | null }) {
  const { t } = useTranslation();
  if (status === null || status === undefined) return null;
  if (status.authenticated === true) {
    return (
      <Tag type="blue" size="sm">
        {shownText(status.email) ?? t('auth.authenticated')}
      </Tag>
    );
  }
  return (
    <Tag type="warm-gray" size="sm">
      {t('auth.notAuthenticated')}
    </Tag>
  );
}

export function AppHeader() {
  const { t } = useTranslation();
  const { isDark, toggle } = useThemeState();
  const health = useHealth(5000);
  const authStatus = useAuthStatus(10000);

  return (
    <Header aria-label="Velumo Desktop">
      <HeaderName href={hrefFor('/')} prefix="Halvik">
        Velumo
      </HeaderName>
      <HeaderGlobalBar>
        <div className="header-status">
          <div className="header-status__tags">
            <ConnectionTag connected={health.connected} health={health.data} />
            <AccountTag status={authStatus.data} />
          </div>
        </div>
        <HeaderGlobalAction aria-label={t('common.toggleTheme')} tooltipAlignment="end" onClick={toggle}>
          {isDark ? <Sun size={20} /> : <Moon size={20} />}
        </HeaderGlobalAction>
        <HeaderGlobalAction
          aria-label={t('auth.logout')}
          tooltipAlignment="end"
          // No confirmation and no message: the account tag follows the next status reply.
          onClick={() => void logout().catch(() => {})}
        >
          <Logout size={20} />
        </HeaderGlobalAction>
      </HeaderGlobalBar>
    </Header>
  );
}
