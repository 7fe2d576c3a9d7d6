// The IPC token the host reads from the agent's token file. Requests wait for
// the host's first answer (a local file read) so that the first polls already
// carry the token. The agent writes a fresh token each time it starts, so
// when it refuses the one held, the host is asked again.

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
let state: TokenState = { file: { kind: 'unasked' }, verdict: 'unchecked' };
const listeners = new Set<() => void>();

let firstAsk: Promise<void> | null = null;
let firstAnswered = false;
let firstWait: Promise<void> | null = null;
// Set once the first answer took longer than the wait limit: later requests stop waiting for it.
let hostTooSlow = false;
let asked = 0;
let applied = 0;
let inFlight = false;
let lastAskAt = -Infinity;
let deferredAsk: ReturnType<typeof setTimeout> | null = null;

function update(next: Partial<TokenState>): void {
  state = { ...state, ...next };
  for (const listener of listeners) listener();
}

/** Page-wide token state for the header; `listener` runs after each change. */
export function subscribeToken(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** The current token state; the same object until something changes. */
export function tokenState(): TokenState {
  return state;
}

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
 * first. An ask that outlasts the wait limit no longer counts as in flight,
 * so a bridge that stopped answering cannot block every later ask.
 */
function askHost(): Promise<void> {
  const bridge = hostBridge();
  if (!bridge) {
    update({ file: { kind: 'no-host' } });
    return Promise.resolve();
  }
  const seq = ++asked;
  inFlight = true;
  lastAskAt = Date.now();
  if (state.file.kind === 'unasked') update({ file: { kind: 'waiting' } });
  const giveUp = setTimeout(() => {
    if (seq !== asked || !inFlight) return;
    inFlight = false;
    if (applied < seq) update({ file: { kind: 'no-answer' } });
  }, TOKEN_WAIT_LIMIT_MS);

  const apply = (file: TokenFileStatus, token: string | null) => {
    clearTimeout(giveUp);
    if (seq === asked) inFlight = false;
    if (seq < applied) return;
    applied = seq;
    if (token !== null) storeToken(token);
    update({ file });
  };
  let answer: Promise<unknown>;
  try {
    answer = Promise.resolve(bridge.invoke('get_ipc_token'));
  } catch (error) {
    answer = Promise.reject(error);
  }
  return answer.then(
    (value) =>
      typeof value === 'string' && value !== ''
        ? apply({ kind: 'present' }, value)
        : apply({ kind: 'unreadable', text: '' }, null),
    // A missing or malformed file: the page goes on without a (new) token.
    (rejection: unknown) => apply(tokenFileStatusOf(rejection), null),
  );
}

/**
 * Asks the host for the token once per page load, whoever asks first (the
 * application on mount, or the first request). Opened outside the host (no
 * bridge) or when the host refuses, the page simply runs without a token.
 */
export function loadToken(): Promise<void> {
  firstAsk ??= askHost().finally(() => {
    firstAnswered = true;
  });
  return firstAsk;
}

/**
 * Settles once the host's first answer is in (or at once without a bridge),
 * at the latest TOKEN_WAIT_LIMIT_MS after the first call. Every request waits
 * for that one deadline: once it has passed, nothing waits for the host any
 * more, however late its answer. Never rejects.
 */
export function tokenSettled(): Promise<void> {
  const load = loadToken();
  if (firstAnswered || hostTooSlow) return Promise.resolve();
  firstWait ??= new Promise<void>((resolve) => {
    const timer = setTimeout(() => {
      hostTooSlow = true;
      resolve();
    }, TOKEN_WAIT_LIMIT_MS);
    void load.then(() => {
      clearTimeout(timer);
      resolve();
    });
  });
  return firstWait;
}

function askAgain(): void {
  if (inFlight || deferredAsk !== null || !hostBridge()) return;
  const wait = lastAskAt + TOKEN_REREAD_SPACING_MS - Date.now();
  if (wait <= 0) {
    void askHost();
    return;
  }
  // Refused again soon after an ask: one more ask once the spacing allows it.
  deferredAsk = setTimeout(() => {
    deferredAsk = null;
    if (!inFlight) void askHost();
  }, wait);
}

/**
 * The agent answered 401 to a request that carried `sent` (null: no token).
 * Unless a newer token is held already, the token counts as refused and the
 * host is asked again: at most one ask in flight and one per
 * TOKEN_REREAD_SPACING_MS. Requests that start after the new token is stored
 * carry it.
 */
export function noteTokenRefused(sent: string | null): void {
  if (sent !== heldToken) return;
  if (state.verdict !== 'refused') update({ verdict: 'refused' });
  askAgain();
}

/** The agent accepted a request that carried `sent`: unless a newer token is held, the token is good. */
export function noteTokenAccepted(sent: string | null): void {
  if (sent === heldToken && state.verdict !== 'accepted') update({ verdict: 'accepted' });
}

/** The agent was out of reach: what it said about the token may no longer hold. */
export function noteAgentLost(): void {
  if (state.verdict !== 'unchecked') update({ verdict: 'unchecked' });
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
