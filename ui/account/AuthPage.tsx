import { Button, CodeSnippet, IconButton, InlineLoading, InlineNotification, Tag, Tile } from '@carbon/react';
import { Renew } from '@carbon/icons-react';
import { useTranslation } from 'react-i18next';
import { openExternal } from '../shared/externalLinks';
import { localDateTime } from './deviceFlow';
import { QrCode } from './QrCode';
import { useDeviceSignIn, type DeviceSignInOptions } from './useDeviceSignIn';

// The page reads the account again at once and stops waiting once signed in;
// it opens the browser only when asked to.
const SIGN_IN: DeviceSignInOptions = {
  authStatusIntervalMs: 10_000,
  deviceStatusIntervalMs: 5000,
  stopWaitingWhenSignedIn: true,
  openBrowserOnStart: false,
  refreshAccountAtOnce: true,
};
const QR_SIZE_PX = 180;

export function AuthPage() {
  const { t } = useTranslation();
  const { authStatus, account, flow, waiting, starting, failure, signIn, signOut, cancel } = useDeviceSignIn(SIGN_IN);
  const unavailable = authStatus.data === null && authStatus.error !== null;

  if (authStatus.loading) {
    return (
      <div className="page-content">
        <h2>{t('auth.title')}</h2>
        <InlineLoading description={t('auth.loadingStatus')} iconDescription={t('common.loading')} />
      </div>
    );
  }

  return (
    <div className="page-content auth-page">
      <h2>{t('auth.title')}</h2>

      {unavailable ? (
        <InlineNotification
          className="auth-unavailable"
          kind="warning"
          title={t('auth.serviceUnavailable')}
          subtitle={t('auth.serviceUnavailableMsg')}
          statusIconDescription={t('common.warning')}
          hideCloseButton
        />
      ) : (
        <Tile className="auth-tile">
          <div className="auth-status-row">
            <h4>{t('auth.status')}</h4>
            {account.authenticated ? (
              <Tag id="auth-status-tag" type="green" size="sm">
                {t('auth.authenticated')}
              </Tag>
            ) : (
              <Tag id="auth-status-tag" type="red" size="sm">
                {t('auth.notAuthenticated')}
              </Tag>
            )}
            <IconButton kind="ghost" size="sm" label={t('common.retry')} onClick={authStatus.refetch}>
              <Renew />
            </IconButton>
          </div>
          {account.authenticated && (
            <div className="auth-account">
              {account.email !== null && <AccountLine label={t('auth.email')} value={account.email} />}
              {account.hospitalId !== null && <AccountLine label={t('auth.hospitalId')} value={account.hospitalId} />}
              {account.expiresAt !== null && (
                <AccountLine label={t('auth.tokenExpiresAt')} value={localDateTime(account.expiresAt)} />
              )}
            </div>
          )}
        </Tile>
      )}

      {failure.error !== null && (
        <InlineNotification
          key={failure.error}
          className="auth-error"
          kind="error"
          title={t('common.error')}
          subtitle={failure.error}
          statusIconDescription={t('common.error')}
          onCloseButtonClick={failure.clear}
        />
      )}

      {flow !== null && (
        <Tile className="auth-tile">
          <h4>{t('auth.deviceAuthorization')}</h4>
          <div className="auth-qr" data-testid="device-flow-qr">
            <QrCode text={flow.verificationUriComplete} size={QR_SIZE_PX} label={t('auth.scanQrCode')} />
          </div>
          <p className="auth-flow__scan">{t('auth.scanQrCode')}</p>
          <p>{t('auth.openBrowserMsg')}</p>
          <CodeSnippet type="single" className="auth-flow__uri" aria-label={t('auth.openBrowserMsg')}>
            {flow.verificationUri}
          </CodeSnippet>
          <p className="auth-flow__code-label">
            <strong>{t('auth.code')}:</strong>
          </p>
          <CodeSnippet type="single" className="auth-flow__code" aria-label={t('auth.code')}>
            {flow.userCode}
          </CodeSnippet>
          <div className="auth-flow__buttons">
            <Button kind="primary" size="sm" onClick={() => openExternal(flow.verificationUriComplete)}>
              {t('auth.openBrowser')}
            </Button>
            <Button kind="ghost" size="sm" onClick={cancel}>
              {t('auth.cancel')}
            </Button>
          </div>
          {waiting && <InlineLoading
              className="auth-flow__waiting"
              description={t('auth.waitingForAuth')}
              iconDescription={t('common.loading')}
            />}
        </Tile>
      )}

      <div className="auth-actions">
        {!account.authenticated && flow === null && (
          <Button kind="primary" disabled={starting || unavailable} onClick={() => void signIn()}>
            {starting ? t('auth.starting') : t('auth.login')}
          </Button>
        )}
        {account.authenticated && (
          <Button kind="danger--ghost" onClick={() => void signOut()}>
            {t('auth.logout')}
          </Button>
        )}
      </div>
    </div>
  );
}

function AccountLine({ label, value }: { label: string; value: string }) {
  return (
    <p>
      <strong>{label}:</strong> {value}
    </p>
  );
}
