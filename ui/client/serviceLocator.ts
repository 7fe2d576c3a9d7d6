// Finds the local agent once per page load. The agent listens on the first
// free port of a small loopback range, so we take the lowest port whose
// /health answers 2xx quickly.

export const FIRST_PORT = 19400;
export const LAST_PORT = 19410;
export const PROBE_TIMEOUT_MS = 300;

export function baseAddress(port: number): string {
  return `http://127.0.0.1:${port}`;
}

async function probe(port: number): Promise<boolean> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), PROBE_TIMEOUT_MS);
  try {
    // No token here on purpose: /health must answer without one, and the
    // probe must not hand the token to whatever else holds the port.
    const reply = await fetch(`${baseAddress(port)}/health`, { signal: controller.signal });
    return reply.ok;
  } catch {
    return false;
  } finally {
    clearTimeout(timer);
  }
}

async function search(): Promise<string> {
  // One port after the other: a lower port must win over a faster higher one.
  for (let port = FIRST_PORT; port <= LAST_PORT; port++) {
    if (await probe(port)) return baseAddress(port);
  }
  return baseAddress(FIRST_PORT);
}

let located: Promise<string> | undefined;

/** The agent's base address, searched once and shared by every caller. */
export function ServiceLocator(): Promise<string> {
  located ??= search();
  return located;
}
