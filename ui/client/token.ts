// The IPC token the host reads from the agent's token file. It is held for
// the page's lifetime; requests that start before it arrives go without it.

export interface HostBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
}

declare global {
  interface Window {
    __VELUMO_HOST__?: HostBridge;
  }
}

let heldToken: string | null = null;
let loadStarted = false;

export function readToken(): string | null {
  return heldToken;
}

/** Stores the token; the slot is written at most once per page load. */
export function storeToken(token: string): void {
  if (heldToken === null && token !== '') heldToken = token;
}

/**
 * Asks the host for the token. Opened outside the host (no bridge) or when
 * the host refuses, the page simply runs without a token.
 */
export async function loadToken(): Promise<void> {
  // Strict mode mounts twice in development; the host is asked only once.
  if (loadStarted) return;
  loadStarted = true;
  const bridge = typeof window === 'undefined' ? undefined : window.__VELUMO_HOST__;
  if (!bridge || typeof bridge.invoke !== 'function') return;
  try {
    const answer = await bridge.invoke('get_ipc_token');
    if (typeof answer === 'string') storeToken(answer);
  } catch {
    // Missing or malformed token file: no message, no retry.
  }
}
