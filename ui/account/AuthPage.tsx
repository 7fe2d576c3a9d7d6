import { Button, CodeSnippet, IconButton, InlineLoading, InlineNotification, Tag, Tile } from '@carbon/react';
import { Renew } from '@carbon/icons-react';
import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { logout, useStartDeviceAuth } from '../client/actions';
import { errorMessage } from '../client/apiRequest';
import { useAuthStatus, useFlowDeviceStatus } from '../client/sources';
import { openExternal } from '../shared/externalLinks';
import { authorizedFor, localDateTime, readAccount, readStartReply, type DeviceFlow } from './deviceFlow';
import { QrCode } from './QrCode';

const AUTH_STATUS_INTERVAL_MS = 10_000;
const DEVICE_STATUS_INTERVAL_MS = 5000;
const QR_SIZE_PX = 180;

export function AuthPage() {
  const { t } = useTranslation();
  const authStatus = useAuthStatus(AUTH_STATUS_INTERVAL_MS);
  const { start, loading: starting } = useStartDeviceAuth();
  const [flow, setFlow] = useState<DeviceFlow | null>(null);
  const [error, setError] = useState<string | null>(null);
  const flowCount = useRef(0);

  const account = readAccount(authStatus.data);
  const unavailable = authStatus.data === null && authStatus.error !== null;
  const waiting = flow !== null && !account.authenticated;
  const flowId = flow?.id ?? 0;
  const deviceStatus = useFlowDeviceStatus(flowId, waiting, DEVICE_STATUS_INTERVAL_MS);
  const authorized = flow !== null && authorizedFor(deviceStatus.data, flowId);
  const { refetch: refetchAuthStatus } = authStatus;

  // Looked at on every draw: only a status requested for this sign-in ends it,
  // and the account is then read at once.
  if (authorized) {
    setFlow(null);
    refetchAuthStatus();
  }

  const logIn = async () => {
    setError(null);
    let reply: unknown;
    try {
      reply = await start();
    } catch (failure) {
      setError(errorMessage(failure));
      return;
    }
    const read = readStartReply(reply);
    if (!read.ok) {
      // An incomplete reply would give blank codes and a QR code of nothing.
      setError(`${t('auth.authFailed')} (${read.missing.join(', ')})`);
      return;
    }
    flowCount.current += 1;
    const { userCode, verificationUri, verificationUriComplete } = read;
    setFlow({ id: flowCount.current, userCode, verificationUri, verificationUriComplete });
  };

  const logOut = async () => {
    setError(null);
    try {
      await logout();
    } catch (failure) {
      setError(errorMessage(failure));
      return;
    }
    setFlow(null);
    refetchAuthStatus();
  };

  if (authStatus.loading) {
    return (
      <div className="page-content">
        <h2>{t('auth.title')}</h2>
        <InlineLoading description={t('auth.loadingStatus')} />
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
              <Tag type="green" size="sm">
                {t('auth.authenticated')}
              </Tag>
            ) : (
              <Tag type="red" size="sm">
                {t('auth.notAuthenticated')}
              </Tag>
            )}
            <IconButton kind="ghost" size="sm" label={t('common.retry')} onClick={refetchAuthStatus}>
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

      {error !== null && (
        <InlineNotification
          key={error}
          className="auth-error"
          kind="error"
          title={t('common.error')}
          subtitle={error}
          statusIconDescription={t('common.error')}
          onCloseButtonClick={() => setError(null)}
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
            <Button kind="ghost" size="sm" onClick={() => setFlow(null)}>
              {t('auth.cancel')}
            </Button>
          </div>
          {waiting && <InlineLoading className="auth-flow__waiting" description={t('auth.waitingForAuth')} />}
        </Tile>
      )}

      <div className="auth-actions">
        {!account.authenticated && flow === null && (
          <Button kind="primary" disabled={starting || unavailable} onClick={() => void logIn()}>
            {starting ? t('auth.starting') : t('auth.login')}
          </Button>
        )}
        {account.authenticated && (
          <Button kind="danger--ghost" onClick={() => void logOut()}>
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
