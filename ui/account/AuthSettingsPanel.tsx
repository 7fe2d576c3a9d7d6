import { Button, InlineNotification, Layer, Link, TextInput, Tile } from '@carbon/react';
import { Login, Logout } from '@carbon/icons-react';
import { useTranslation } from 'react-i18next';
import { readObject, readText } from '../client/read';
import { ActionError } from '../shared/ActionError';
import { localDateTime } from './deviceFlow';
import { useDeviceSignIn, type DeviceSignInOptions } from './useDeviceSignIn';

// The panel opens the browser itself and waits until the flow ends; the
// account follows at the status source's next poll.
const SIGN_IN: DeviceSignInOptions = {
  authStatusIntervalMs: 5000,
  deviceStatusIntervalMs: 3000,
  stopWaitingWhenSignedIn: false,
  openBrowserOnStart: true,
  refreshAccountAtOnce: false,
};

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

/**
 * The authentication tab of the configuration page: the agent's sign-in state
 * with a compact device sign-in, and the identity-provider settings edited in
 * the page's working copy (saved with the page's Save; sign-in acts at once).
 */
export function AuthSettingsPanel({ config, updateDraft, readOnly = false }: AuthSettingsPanelProps) {
  const { t } = useTranslation();
  const { account, flow, waiting, starting, failure, signIn, signOut } = useDeviceSignIn(SIGN_IN);
  const settings = readObject(config.auth);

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
