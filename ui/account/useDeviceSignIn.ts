import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { logout, useStartDeviceAuth } from '../client/actions';
import { useAuthStatus, useFlowDeviceStatus } from '../client/sources';
import type { PollingState } from '../client/usePollingSource';
import { useActionError, type ActionErrorState } from '../shared/ActionError';
import { openExternal } from '../shared/externalLinks';
import { authorizedFor, readAccount, readStartReply, type Account, type DeviceFlow } from './deviceFlow';

/** Where the sign-in runs decides these; the authentication page and the settings panel differ in each. */
export interface DeviceSignInOptions {
  authStatusIntervalMs: number;
  /** The device status period while waiting. */
  deviceStatusIntervalMs: number;
  /** Stop waiting as soon as the account reads signed in, rather than only when the flow ends. */
  stopWaitingWhenSignedIn: boolean;
  /** Open the verification address in the browser as soon as a flow starts. */
  openBrowserOnStart: boolean;
  /** Read the auth status again at once after an authorisation or a log-out, rather than at its next poll. */
  refreshAccountAtOnce: boolean;
}

export interface DeviceSignIn {
  authStatus: PollingState<unknown>;
  account: Account;
  /** The last started flow, until it is authorised, cancelled or signed out. */
  flow: DeviceFlow | null;
  /** The device status is polled while this is true. */
  waiting: boolean;
  starting: boolean;
  /** The last failed start or log-out. */
  failure: ActionErrorState;
  signIn: () => Promise<void>;
  signOut: () => Promise<void>;
  /** Forgets the flow on this page only; the agent is not told. */
  cancel: () => void;
}

/**
 * The agent's sign-in state and a device sign-in (RFC 8628) run by the agent:
 * start a flow, watch the device status until it reads "AUTHORIZED", sign out.
 */
export function useDeviceSignIn(options: DeviceSignInOptions): DeviceSignIn {
  const { t } = useTranslation();
  const authStatus = useAuthStatus(options.authStatusIntervalMs);
  const { start, loading: starting } = useStartDeviceAuth();
  const flowCount = useRef(0);
  const failure = useActionError();

  const account = readAccount(authStatus.data);
  const { refetch: refetchAuthStatus } = authStatus;
  // The flow's status is polled under the started flow's number, so a reply
  // names the flow it was requested for; a flow's number is never used again.
  const [started, setStarted] = useState<DeviceFlow | null>(null);
  const startedWaiting = started !== null && !(options.stopWaitingWhenSignedIn && account.authenticated);
  const deviceStatus = useFlowDeviceStatus(started?.id ?? 0, startedWaiting, options.deviceStatusIntervalMs);
  // A flow ends on the first reply of its own that says it is authorised: it
  // shows as ended from that draw on, and is let go of once drawn, since
  // drawing itself never changes state.
  const authorized = started !== null && authorizedFor(deviceStatus.data, started.id);
  const flow = authorized ? null : started;
  const waiting = flow !== null && startedWaiting;

  const refreshOnAuthorization = options.refreshAccountAtOnce;
  useEffect(() => {
    if (!authorized) return;
    // The authorisation arrives with a poll's reply, which only an effect sees;
    // letting go of the flow here is what stops its polling.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setStarted(null);
    if (refreshOnAuthorization) refetchAuthStatus();
  }, [authorized, refreshOnAuthorization, refetchAuthStatus]);

  const signIn = async () => {
    const reply = await failure.run(start);
    if (reply === undefined) return;
    const read = readStartReply(reply);
    if (!read.ok) {
      // An incomplete reply would give blank codes and a QR code of nothing.
      failure.report(t('auth.startIncomplete', { members: read.missing.join(', ') }));
      return;
    }
    flowCount.current += 1;
    const { userCode, verificationUri, verificationUriComplete } = read;
    setStarted({ id: flowCount.current, userCode, verificationUri, verificationUriComplete });
    if (options.openBrowserOnStart) openExternal(verificationUriComplete);
  };

  // No confirmation and no busy state: the account follows the status source.
  const signOut = async () => {
    await failure.run(async () => {
      await logout();
      setStarted(null);
      if (options.refreshAccountAtOnce) refetchAuthStatus();
    });
  };

  return { authStatus, account, flow, waiting, starting, failure, signIn, signOut, cancel: () => setStarted(null) };
}
