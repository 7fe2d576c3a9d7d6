// The IPC token the host reads from the agent's token file. It is held for
// the page's lifetime. Requests wait for the host's single answer (a local
// file read) so that the first polls already carry the token.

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

let heldToken: string | null = null;
let loading: Promise<void> | null = null;

export function readToken(): string | null {
  return heldToken;
}

/** Stores the token; the slot is written at most once per page load. */
export function storeToken(token: string): void {
  if (heldToken === null && token !== '') heldToken = token;
}

async function askHost(): Promise<void> {
  const bridge = typeof window === 'undefined' ? undefined : window.__VELUMO_HOST__;
  if (!bridge || typeof bridge.invoke !== 'function') return;
  try {
    const answer = await bridge.invoke('get_ipc_token');
    if (typeof answer === 'string') storeToken(answer);
  } catch {
    // Missing or malformed token file: no message, no retry.
  }
}

/**
 * Asks the host for the token, once per page load, whoever asks first (the
 * application on mount, or the first request). Opened outside the host (no
 * bridge) or when the host refuses, the page simply runs without a token.
 */
export function loadToken(): Promise<void> {
  loading ??= askHost();
  return loading;
}

/**
 * Settles once the host's answer is in (or at once without a bridge), at the
 * latest after TOKEN_WAIT_LIMIT_MS. Never rejects.
 */
export function tokenSettled(): Promise<void> {
  const load = loadToken();
  if (heldToken !== null) return load;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<void>((resolve) => {
    timer = setTimeout(resolve, TOKEN_WAIT_LIMIT_MS);
  });
  return Promise.race([load, limit]).finally(() => clearTimeout(timer));
}
