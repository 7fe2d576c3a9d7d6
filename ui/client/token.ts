// The IPC token the host reads from the agent's token file. Requests wait for
// the host's first answer (a local file read) so that the first polls already
// carry the token. The agent writes a fresh token each time it starts, so
// when it refuses the one held, the host is asked again.
import { createStore } from './store';

export interface HostBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
}

declare global {
  interface Window {
    __VELUMO_HOST__?: HostBridge;
  }
}

/**
 * How long a request waits for the host's answer before it goes without the
 * token. The host answers within milliseconds; this only keeps a bridge that
 * never answers from stalling every request of the page.
 */
export const TOKEN_WAIT_LIMIT_MS = 3000;

/** The least time between two asks of the host, so that refusals cannot turn into a storm of file reads. */
export const TOKEN_REREAD_SPACING_MS = 5000;

/**
 * What the host last said about the token file. The texts are the host's
 * error texts, which name the file and the reason, never its content.
 */
export type TokenFileStatus =
  | { kind: 'unasked' }
  | { kind: 'no-host' }
  | { kind: 'waiting' }
  | { kind: 'no-answer' }
  | { kind: 'present' }
  | { kind: 'missing' | 'unreadable' | 'malformed'; text: string };

/**
 * What the agent, as it runs now, said about the token held (or the lack of
 * one): nothing yet, yes or no. After the agent was out of reach it may be a
 * new instance with a new token, so its word has to be heard again.
 */
export type TokenVerdict = 'unchecked' | 'accepted' | 'refused';

export interface TokenState {
  file: TokenFileStatus;
  verdict: TokenVerdict;
}

let heldToken: string | null = null;
const store = createStore<TokenState>({ file: { kind: 'unasked' }, verdict: 'unchecked' });

let firstAsk: Promise<void> | null = null;
// Set once the first ask was answered or outlasted the wait limit: later requests stop waiting for it.
let firstSettled = false;
let asked = 0;
let applied = 0;
let inFlight = false;
let pendingAsk: Promise<void> | null = null;
let lastAskAt = -Infinity;
let deferredAsk: ReturnType<typeof setTimeout> | null = null;

/** Page-wide token state for the header; `listener` runs after each change. */
export const subscribeToken = store.subscribe;
/** The current token state; the same object until something changes. */
export const tokenState = store.get;

export function readToken(): string | null {
  return heldToken;
}

/** Stores the token the host handed over; an empty text is no token. */
export function storeToken(token: string): void {
  if (token !== '') heldToken = token;
}

function describe(rejection: unknown): string {
  if (typeof rejection === 'string') return rejection;
  if (rejection instanceof Error) return rejection.message;
  return String(rejection);
}

/**
 * The file's status from the host's refusal. The host's two error texts tell
 * a file that cannot be read from one of the wrong form; the system's
 * description tells a missing file.
 */
export function tokenFileStatusOf(rejection: unknown): TokenFileStatus {
  const text = describe(rejection);
  if (text.startsWith('Token file at ')) return { kind: 'malformed', text };
  if (text.startsWith('Cannot read token file ') && /No such file or directory\s*$/i.test(text)) {
    return { kind: 'missing', text };
  }
  return { kind: 'unreadable', text };
}

function hostBridge(): HostBridge | undefined {
  const bridge = typeof window === 'undefined' ? undefined : window.__VELUMO_HOST__;
  return bridge && typeof bridge.invoke === 'function' ? bridge : undefined;
}

/**
 * One ask of the host. Its answer is applied unless a later ask was answered
 * first. The promise settles with the answer, or at the wait limit: an ask
 * that outlasts it no longer counts as in flight, so a bridge that stopped
 * answering holds nothing up and blocks no later ask.
 */
function askHost(): Promise<void> {
  const bridge = hostBridge();
  if (!bridge) {
    store.set({ file: { kind: 'no-host' } });
    return Promise.resolve();
  }
  const seq = ++asked;
  inFlight = true;
  lastAskAt = Date.now();
  if (store.get().file.kind === 'unasked') store.set({ file: { kind: 'waiting' } });

  let answer: Promise<unknown>;
  try {
    answer = Promise.resolve(bridge.invoke('get_ipc_token'));
  } catch (error) {
    answer = Promise.reject(error);
  }
  const apply = (file: TokenFileStatus, token: string | null) => {
    if (seq === asked) inFlight = false;
    if (seq < applied) return;
    applied = seq;
    if (token !== null) storeToken(token);
    store.set({ file });
  };
  const answered = answer.then(
    (value) =>
      typeof value === 'string' && value !== ''
        ? apply({ kind: 'present' }, value)
        : apply({ kind: 'unreadable', text: '' }, null),
    // A missing or malformed file: the page goes on without a (new) token.
    (rejection: unknown) => apply(tokenFileStatusOf(rejection), null),
  );
  let giveUp: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<void>((resolve) => {
    giveUp = setTimeout(() => {
      if (seq === asked && inFlight) {
        inFlight = false;
        if (applied < seq) store.set({ file: { kind: 'no-answer' } });
      }
      resolve();
    }, TOKEN_WAIT_LIMIT_MS);
  });
  pendingAsk = Promise.race([answered, limit]).finally(() => clearTimeout(giveUp));
  return pendingAsk;
}

/**
 * Asks the host for the token once per page load, whoever asks first (the
 * application on mount, or the first request). Opened outside the host (no
 * bridge) or when the host refuses, the page simply runs without a token.
 * Settles with the answer, at the latest TOKEN_WAIT_LIMIT_MS after the ask.
 */
export function loadToken(): Promise<void> {
  firstAsk ??= askHost().finally(() => {
    firstSettled = true;
  });
  return firstAsk;
}

/**
 * Settles once the host's first answer is in (or at once without a bridge),
 * at the latest TOKEN_WAIT_LIMIT_MS after the first ask. Once that has
 * passed, nothing waits for the host any more, however late its answer.
 * Never rejects.
 */
export function tokenSettled(): Promise<void> {
  const load = loadToken();
  return firstSettled ? Promise.resolve() : load;
}

/** Asks again unless an ask runs or the spacing forbids it; returns the ask to wait for, if any. */
function askAgain(): Promise<void> | null {
  if (inFlight) return pendingAsk;
  if (deferredAsk !== null || !hostBridge()) return null;
  const wait = lastAskAt + TOKEN_REREAD_SPACING_MS - Date.now();
  if (wait <= 0) return askHost();
  // Refused again soon after an ask: one more ask once the spacing allows it.
  deferredAsk = setTimeout(() => {
    deferredAsk = null;
    if (!inFlight) void askHost();
  }, wait);
  return null;
}

/**
 * The agent answered 401 to a request that carried `sent` (null: no token).
 * Unless a newer token is held already, the token counts as refused and the
 * host is asked again: at most one ask in flight and one per
 * TOKEN_REREAD_SPACING_MS. Fulfils, once an ask started now or running
 * already has settled, with whether another token than `sent` is held: the
 * refused request may then be sent once more with it (a 401 means the agent
 * did nothing).
 */
export async function noteTokenRefused(sent: string | null): Promise<boolean> {
  if (sent === heldToken) {
    if (store.get().verdict !== 'refused') store.set({ verdict: 'refused' });
    const ask = askAgain();
    if (ask) await ask;
  }
  return heldToken !== null && heldToken !== sent;
}

/** The agent accepted a request that carried `sent`: unless a newer token is held, the token is good. */
export function noteTokenAccepted(sent: string | null): void {
  if (sent === heldToken && store.get().verdict !== 'accepted') store.set({ verdict: 'accepted' });
}

/** The agent was out of reach: what it said about the token may no longer hold. */
export function noteAgentLost(): void {
  if (store.get().verdict !== 'unchecked') store.set({ verdict: 'unchecked' });
}

/**
 * `text` with every token this page holds or sent replaced by "[token]": a
 * reply may quote the header back, and the token never reaches the screen.
 */
export function withoutToken(text: string, ...tokens: (string | null)[]): string {
  let safe = text;
  for (const token of [heldToken, ...tokens]) {
    if (token) safe = safe.split(token).join('[token]');
  }
  return safe;
}
