// When the page tells the operator about news through a desktop notification:
// series entering a failed state (one notification per poll, however many),
// the agent's sign-in lost, the agent unreachable for over a minute and
// reachable again. Plain rules over what the page's sources report; the
// watcher hook feeds them and sends what they return.
import type { NotificationKind } from '../client/hostNotifications';
import type { OperatorAction } from '../client/operatorActions';
import { isObject, readNumber, readObject } from '../client/read';

/** The agent counts as unreachable after this long without a health reply. */
export const UNREACHABLE_AFTER_MS = 60_000;
/**
 * How long series the operator retried may fail again without news: long
 * enough for a trip through the cloud's segmentation, short enough that an
 * unrelated failure much later is announced.
 */
export const RETRY_GRACE_MS = 30 * 60_000;

export interface Notice {
  kind: NotificationKind;
  /** The number of series that failed, for "seriesFailed". */
  count?: number;
}

export type WatchEvent =
  /** A summary reply (`by_state` counts). */
  | { type: 'summary'; reply: unknown }
  /** An auth status reply (`authenticated`). */
  | { type: 'auth'; reply: unknown }
  /** The health source's flag changed. */
  | { type: 'connection'; connected: boolean }
  /** A minute has passed since the agent last stopped answering. */
  | { type: 'clock' }
  | { type: 'operator'; action: OperatorAction };

/** Takes one event that happened at `now`; returns the notice it gives, if any. */
export type Watcher = (event: WatchEvent, now: number) => Notice | null;

/**
 * A watcher that starts at `start` having seen nothing: failures and a
 * sign-out that are already there are not news, and the agent counts as not
 * reached yet.
 */
export function createWatcher(start: number): Watcher {
  // Series in a failed state at the last summary; null before the first one.
  let failed: number | null = null;
  // Failures still expected from series the operator retried, until retriedUntil.
  let retried = 0;
  let retriedUntil = 0;
  let signedIn: boolean | null = null;
  // The operator logged out: the sign-out that follows is theirs.
  let ownSignOut = false;
  // Since when the agent has not answered (null while it does), and whether that passed a minute.
  let downSince: number | null = start;
  let longOutage = false;

  return (event, now) => {
    if (now > retriedUntil) retried = 0;
    switch (event.type) {
      case 'summary': {
        const byState = readObject(event.reply).by_state;
        if (!isObject(byState)) return null;
        let failedNow = 0;
        let undelivered = 0;
        for (const [state, value] of Object.entries(byState)) {
          const count = readNumber(value) ?? 0;
          if (count < 0) continue;
          // The series table's test: a failure state a newer agent adds counts too.
          if (state.includes('FAILED')) failedNow += count;
          if (!state.startsWith('DELIVERED')) undelivered += count;
        }
        const fresh = failed === null ? 0 : Math.max(0, failedNow - failed);
        const expected = Math.min(fresh, retried);
        failed = failedNow;
        // Retried series that were delivered meanwhile will not fail again.
        retried = Math.min(retried - expected, undelivered);
        return fresh > expected ? { kind: 'seriesFailed', count: fresh - expected } : null;
      }
      case 'auth': {
        const reading = readObject(event.reply).authenticated;
        if (typeof reading !== 'boolean' || reading === signedIn) return null;
        const news = signedIn === true && !reading && !ownSignOut;
        signedIn = reading;
        ownSignOut = false;
        return news ? { kind: 'signInRequired' } : null;
      }
      case 'connection':
        if (!event.connected) {
          downSince ??= now;
          return null;
        }
        downSince = null;
        if (!longOutage) return null;
        longOutage = false;
        return { kind: 'agentReachable' };
      case 'clock':
        if (downSince === null || longOutage || now - downSince < UNREACHABLE_AFTER_MS) return null;
        longOutage = true;
        return { kind: 'agentUnreachable' };
      case 'operator':
        if (event.action.kind === 'logout') {
          ownSignOut = true;
        } else {
          // Without the agent's count, every series that was failed went back.
          retried += event.action.count ?? failed ?? 0;
          retriedUntil = now + RETRY_GRACE_MS;
        }
        return null;
    }
  };
}

// The page that already shows a kind's news. The connection is in the header
// on every page (null: any page).
const SHOWN_ON: Record<NotificationKind, string | null> = {
  seriesFailed: '/',
  signInRequired: '/auth',
  agentUnreachable: null,
  agentReachable: null,
};

/** No notification for what the operator is looking at: the window has focus and shows its page. */
export function operatorSees(kind: NotificationKind, focused: boolean, route: string): boolean {
  const page = SHOWN_ON[kind];
  return focused && (page === null || page === route);
}
