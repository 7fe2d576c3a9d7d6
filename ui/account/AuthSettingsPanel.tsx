import { Button, InlineNotification, Layer, Link, TextInput, Tile } from '@carbon/react';
import { Login, Logout } from '@carbon/icons-react';
import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { logout, useStartDeviceAuth } from '../client/actions';
import { readObject, readText } from '../client/read';
import { useAuthStatus, useFlowDeviceStatus } from '../client/sources';
import { ActionError, useActionError } from '../shared/ActionError';
import { openExternal } from '../shared/externalLinks';
import { authorizedFor, localDateTime, readAccount, readStartReply } from './deviceFlow';

const AUTH_STATUS_INTERVAL_MS = 5000;
const DEVICE_STATUS_INTERVAL_MS = 3000;

/** The identity-provider settings of the configuration document. */
export interface AuthSettings {
  keycloak_url: string;
  realm: string;
  client_id: string;
}

/** What the configuration page hands its authentication tab: its working copy and its one edit. */
export interface AuthSettingsPanelProps {
  config: { auth: AuthSettings };
  updateDraft: (change: (draft: { auth: AuthSettings }) => void) => void;
  /** While a save runs the fields cannot be edited. */
  readOnly?: boolean;
}

const FIELDS = [
  { id: 'auth-keycloak-url', member: 'keycloak_url', label: 'config.keycloakUrl', className: 'auth-panel__url' },
  { id: 'auth-realm', member: 'realm', label: 'config.realm', className: 'auth-panel__short' },
  { id: 'auth-client-id', member: 'client_id', label: 'config.clientId', className: 'auth-panel__short' },
] as const;

interface PanelFlow {
  id: number;
  userCode: string;
  verificationUriComplete: string;
}

/**
 * The authentication tab of the configuration page: the agent's sign-in state
 * with a compact device sign-in, and the identity-provider settings edited in
 * the page's working copy (saved with the page's Save; sign-in acts at once).
 */
export function AuthSettingsPanel({ config, updateDraft, readOnly = false }: AuthSettingsPanelProps) {
  const { t } = useTranslation();
  const authStatus = useAuthStatus(AUTH_STATUS_INTERVAL_MS);
  const { start, loading: starting } = useStartDeviceAuth();
  const [waiting, setWaiting] = useState(false);
  const [flow, setFlow] = useState<PanelFlow | null>(null);
  const flowCount = useRef(0);
  const failure = useActionError();
  const deviceStatus = useFlowDeviceStatus(flow?.id ?? 0, waiting, DEVICE_STATUS_INTERVAL_MS);
  const account = readAccount(authStatus.data);
  const settings = readObject(config.auth);

  // Each newly arrived reply is looked at once; only one requested for this sign-in ends it.
  const [seenStatus, setSeenStatus] = useState(deviceStatus.data);
  if (deviceStatus.data !== seenStatus) {
    setSeenStatus(deviceStatus.data);
    if (flow !== null && authorizedFor(deviceStatus.data, flow.id)) {
      setWaiting(false);
      setFlow(null);
    }
  }

  const signIn = async () => {
    const reply = await failure.run(start);
    if (reply === undefined) return;
    const read = readStartReply(reply);
    if (!read.ok) {
      failure.report(`${t('auth.authFailed')} (${read.missing.join(', ')})`);
      return;
    }
    flowCount.current += 1;
    setFlow({ id: flowCount.current, userCode: read.userCode, verificationUriComplete: read.verificationUriComplete });
    setWaiting(true);
    openExternal(read.verificationUriComplete);
  };

  const signOut = () =>
    failure.run(async () => {
      await logout();
      setWaiting(false);
      setFlow(null);
    });

  return (
    <div className="auth-panel">
      <Tile>
        <h4 className="auth-panel__heading">{t('config.authStatus')}</h4>
        {account.authenticated ? (
          <div className="auth-panel__column">
            <InlineNotification
              kind="success"
              lowContrast
              hideCloseButton
              title={t('auth.authenticated')}
              subtitle={account.email ?? ''}
              statusIconDescription={t('common.success')}
            />
            {account.hospitalId !== null && (
              <p>
                {t('config.hospitalId')}: <strong>{account.hospitalId}</strong>
              </p>
            )}
            {account.expiresAt !== null && (
              <p>
                {t('config.expires')}: {localDateTime(account.expiresAt)}
              </p>
            )}
            <div className="auth-panel__logout">
              <Button kind="danger--tertiary" size="sm" renderIcon={Logout} onClick={() => void signOut()}>
                {t('auth.logout')}
              </Button>
            </div>
          </div>
        ) : (
          <div className="auth-panel__column">
            <InlineNotification
              kind="warning"
              lowContrast
              hideCloseButton
              title={t('auth.notAuthenticated')}
              subtitle={t('config.loginRequired')}
              statusIconDescription={t('common.warning')}
            />
            {waiting && flow !== null ? (
              <>
                <p>{t('config.enterDeviceCode', { code: flow.userCode })}</p>
                <p>
                  <Link href={flow.verificationUriComplete} target="_blank" rel="noopener noreferrer">
                    {t('config.browserOpened')}
                  </Link>
                </p>
                <p className="auth-panel__waiting">{t('auth.waitingForAuth')}</p>
              </>
            ) : (
              <div>
                <Button kind="primary" size="sm" renderIcon={Login} disabled={starting} onClick={() => void signIn()}>
                  {starting ? t('auth.starting') : t('config.loginDeviceFlow')}
                </Button>
              </div>
            )}
          </div>
        )}
        <ActionError error={failure.error} onClose={failure.clear} />
      </Tile>

      <Tile>
        <h4 className="auth-panel__heading">{t('config.authConfig')}</h4>
        {/* On the tile's layer: the fields take the next one, so they stand out from it. */}
        <Layer className="auth-panel__fields">
          {FIELDS.map((field) => (
            <TextInput
              key={field.id}
              id={field.id}
              className={field.className}
              labelText={t(field.label)}
              value={readText(settings[field.member]) ?? ''}
              readOnly={readOnly}
              onChange={(event) => {
                const value = event.target.value;
                // Exactly as typed: the page's save rules decide, not this field.
                updateDraft((draft) => {
                  draft.auth[field.member] = value;
                });
              }}
            />
          ))}
        </Layer>
      </Tile>
    </div>
  );
}
