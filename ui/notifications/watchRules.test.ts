import { describe, expect, it } from 'vitest';
import type { NotificationKind } from '../client/hostNotifications';
import { RETRY_GRACE_MS, createWatcher, operatorSees, type WatchEvent } from './watchRules';

const MIN = 60_000;

// Shorthands for a poll sequence.
const failed = (upload: number, delivery = 0, rest: Record<string, number> = {}): WatchEvent => ({
  type: 'summary',
  reply: { total: 99, by_state: { UPLOADING: 1, UPLOAD_FAILED: upload, DELIVERY_FAILED: delivery, DELIVERED: 5, ...rest } },
});
const summary = (byState: unknown): WatchEvent => ({ type: 'summary', reply: { by_state: byState } });
const auth = (authenticated: unknown): WatchEvent => ({ type: 'auth', reply: { authenticated } });
const up: WatchEvent = { type: 'connection', connected: true };
const down: WatchEvent = { type: 'connection', connected: false };
const clock: WatchEvent = { type: 'clock' };
const retried = (count: number | null): WatchEvent => ({ type: 'operator', action: { kind: 'retry', count } });
const logout: WatchEvent = { type: 'operator', action: { kind: 'logout' } };

/** Runs timed events from a watcher started at 0; lists the notices as "kind" or "kind:count". */
function run(steps: [number, WatchEvent][]): string[] {
  const watcher = createWatcher(0);
  const notices: string[] = [];
  for (const [at, event] of steps) {
    const notice = watcher(event, at);
    if (notice) notices.push(notice.count === undefined ? notice.kind : `${notice.kind}:${notice.count}`);
  }
  return notices;
}

describe('series entering a failed state', () => {
  it.each<[string, [number, WatchEvent][], string[]]>([
    ['failures there at the start are not news', [[0, failed(4, 2)], [10, failed(4, 2)]], []],
    ['one notice per poll, however many failed and in which failure states', [
      [0, failed(1)],
      [10, failed(3, 2, { PROCESSING_FAILED: 1 })],
    ], ['seriesFailed:5']],
    ['a failure state the table does not know counts too', [
      [0, failed(0)],
      [10, failed(0, 0, { ARCHIVE_FAILED: 2 })],
    ], ['seriesFailed:2']],
    ['counted from the last poll, after fewer failures too', [
      [0, failed(5)], [10, failed(2)], [20, failed(4)], [30, failed(4)],
    ], ['seriesFailed:2']],
    ['a summary without by_state neither counts nor resets', [
      [0, failed(3)], [10, { type: 'summary', reply: 'Service starting' }], [20, summary(null)], [30, failed(5)],
    ], ['seriesFailed:2']],
    ['counts that are not numbers count as none', [
      [0, summary({ UPLOAD_FAILED: 1 })],
      [10, summary({ UPLOAD_FAILED: '7', DELIVERY_FAILED: -3, PROCESSING_FAILED: 2 })],
    ], ['seriesFailed:1']],
    ['an empty map is a summary with no failures', [[0, summary({})], [10, failed(1)]], ['seriesFailed:1']],
  ])('%s', (_name, steps, expected) => {
    expect(run(steps)).toEqual(expected);
  });
});

describe('series the operator retried', () => {
  it.each<[string, [number, WatchEvent][], string[]]>([
    ['failing again is not news, a failure beyond them is', [
      [0, failed(3)],
      [5, retried(3)],
      [10, failed(0, 0, { UPLOADING: 4 })],
      [20, failed(2, 0, { UPLOADING: 2 })],
      [30, failed(4)],
    ], ['seriesFailed:1']],
    ['a poll answered before the retry took effect changes nothing', [
      [0, failed(2)], [1, retried(2)], [10, failed(2)], [20, failed(0, 0, { UPLOADING: 3 })], [30, failed(2)],
    ], []],
    ['without the agent\'s count, every failed series went back', [
      [0, failed(2, 1)], [1, retried(null)], [10, failed(0, 0, { UPLOADING: 4 })], [20, failed(3)], [30, failed(4)],
    ], ['seriesFailed:1']],
    ['one series retried on its own', [[0, failed(2)], [1, retried(1)], [10, failed(1)], [20, failed(3)]], ['seriesFailed:1']],
    ['once they are delivered, a new failure is news again', [
      [0, failed(2)],
      [1, retried(2)],
      [10, summary({ UPLOAD_FAILED: 0, DELIVERED: 7, DELIVERED_UNCONFIRMED: 1 })],
      [20, failed(1)],
    ], ['seriesFailed:1']],
    ['after the grace period a failure is news again', [
      [0, failed(2)], [1, retried(2)], [10, failed(0, 0, { UPLOADING: 3 })], [1 + RETRY_GRACE_MS + 1, failed(2)],
    ], ['seriesFailed:2']],
    ['a second retry within the period adds to the first', [
      [0, failed(1)], [1, retried(1)], [10, failed(1)], [11, retried(1)],
      [20, failed(0, 0, { UPLOADING: 2 })], [30, failed(2)],
    ], []],
  ])('%s', (_name, steps, expected) => {
    expect(run(steps)).toEqual(expected);
  });
});

describe('sign-in required', () => {
  it.each<[string, [number, WatchEvent][], string[]]>([
    ['losing the sign-in is news, once', [[0, auth(true)], [10, auth(false)], [20, auth(false)]], ['signInRequired']],
    ['signed out at the start is not news', [[0, auth(false)], [10, auth(false)]], []],
    ['signing in again, then losing it again', [[0, auth(true)], [1, auth(false)], [2, auth(true)], [3, auth(false)]],
      ['signInRequired', 'signInRequired']],
    ['the operator\'s own logout is not news', [[0, auth(true)], [5, logout], [10, auth(false)]], []],
    ['a logout while signed out does not hide the next loss', [
      [0, auth(false)], [1, logout], [2, auth(true)], [3, auth(false)],
    ], ['signInRequired']],
    ['a reply without a boolean flag changes nothing', [
      [0, auth(true)], [1, { type: 'auth', reply: null }], [2, auth('no')], [3, auth(true)],
    ], []],
  ])('%s', (_name, steps, expected) => {
    expect(run(steps)).toEqual(expected);
  });
});

describe('the agent unreachable and back', () => {
  it.each<[string, [number, WatchEvent][], string[]]>([
    ['a short outage is not news', [[0, up], [10, down], [10 + MIN - 1, clock], [10 + MIN - 1, up]], []],
    ['over a minute: unreachable once, then reachable again', [
      [0, up], [10, down], [10 + MIN, clock], [20 + MIN, clock], [30 + MIN, down], [40 + MIN, up],
    ], ['agentUnreachable', 'agentReachable']],
    ['never reached since the start counts from the start', [[0, down], [MIN, clock]], ['agentUnreachable']],
    ['a later outage is timed from its own start', [
      [0, up], [10, down], [20, up], [MIN, down], [MIN + 15, clock], [2 * MIN, clock],
    ], ['agentUnreachable']],
    ['a clock after the agent came back is nothing', [[0, down], [10, up], [MIN, clock]], []],
    ['a repeated report of the outage keeps its start', [[0, up], [10, down], [30, down], [10 + MIN, clock]],
      ['agentUnreachable']],
  ])('%s', (_name, steps, expected) => {
    expect(run(steps)).toEqual(expected);
  });
});

describe('what the operator already sees', () => {
  it.each<[NotificationKind, boolean, string, boolean]>([
    ['seriesFailed', true, '/', true],
    ['seriesFailed', true, '/logs', false],
    ['seriesFailed', false, '/', false],
    ['signInRequired', true, '/auth', true],
    ['signInRequired', true, '/configuration', false],
    ['signInRequired', false, '/auth', false],
    // The connection is in the header on every page.
    ['agentUnreachable', true, '/logs', true],
    ['agentReachable', true, '/settings', true],
    ['agentReachable', false, '/', false],
  ])('%s with focus %s on %s: %s', (kind, focused, route, sees) => {
    expect(operatorSees(kind, focused, route)).toBe(sees);
  });
});
