// Finds the local agent. The agent listens on the first free port of a small
// loopback range, so we take the lowest port whose /health answers 2xx
// quickly. The agent may restart under a page that stays open for weeks, on
// the same port or another one: when the port found stops answering, the
// range is searched again.
import { createStore } from './store';

export const FIRST_PORT = 19400;
export const LAST_PORT = 19410;
export const PROBE_TIMEOUT_MS = 300;
/**
 * How long the look at the port in use may take after a request got no reply.
 * An agent that is merely busy answers /health late, not never; only the
 * search needs the short time-out, to pass over what is not the agent.
 */
export const LOOK_TIMEOUT_MS = 2000;
/** The first wait before searching again while nothing answers; it doubles up to the limit. */
export const FIRST_RETRY_MS = 1000;
export const MAX_RETRY_MS = 10_000;

export function baseAddress(port: number): string {
  return `http://127.0.0.1:${port}`;
}

/**
 * What a port answered, as far as a page can tell. A fetch that fails at once
 * means a closed port or a program that answers without the agent's CORS
 * headers; a `no-cors` request, which resolves as soon as anything answers,
 * tells the two apart. That second request is only made for a port that
 * failed that way, so finding the agent on the first port costs one request.
 * - `agent`: /health answered 2xx within the time-out.
 * - `not-agent`: something answered, but not the agent's 2xx (`status` when the page may read it).
 * - `refused`: nothing listens (the connection was refused or failed).
 * - `no-answer`: no answer within the time-out (a busy or stuck program, or a slow agent).
 */
export type PortAnswer = 'agent' | 'not-agent' | 'refused' | 'no-answer';

export interface PortReport {
  port: number;
  answer: PortAnswer;
  status?: number;
}

export interface SearchState {
  searching: boolean;
  /** The ports of the last finished search, in probe order; empty before it ends. */
  ports: readonly PortReport[];
  /** The port the last search found, or null when it fell back to the first port. */
  found: number | null;
  /** When the last search ended (milliseconds since the epoch), or null. */
  finishedAt: number | null;
}

const isAbort = (error: unknown) => error instanceof DOMException && error.name === 'AbortError';

async function timedFetch(url: string, init: RequestInit, timeoutMs = PROBE_TIMEOUT_MS): Promise<Response> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  try {
    return await fetch(url, { ...init, signal: controller.signal });
  } finally {
    clearTimeout(timer);
  }
}

async function probe(port: number): Promise<PortReport> {
  const url = `${baseAddress(port)}/health`;
  try {
    // No token here on purpose: /health must answer without one, and the
    // probe must not hand the token to whatever else holds the port.
    const reply = await timedFetch(url, {});
    return reply.ok ? { port, answer: 'agent' } : { port, answer: 'not-agent', status: reply.status };
  } catch (error) {
    if (isAbort(error)) return { port, answer: 'no-answer' };
  }
  try {
    await timedFetch(url, { mode: 'no-cors' });
    return { port, answer: 'not-agent' };
  } catch (error) {
    return { port, answer: isAbort(error) ? 'no-answer' : 'refused' };
  }
}

async function search(): Promise<{ ports: PortReport[]; found: number | null }> {
  const ports: PortReport[] = [];
  // One port after the other: a lower port must win over a faster higher one.
  for (let port = FIRST_PORT; port <= LAST_PORT; port++) {
    const report = await probe(port);
    ports.push(report);
    if (report.answer === 'agent') return { ports, found: port };
  }
  return { ports, found: null };
}

let located: Promise<string> | undefined;
let base: string | null = null;
// Whether the port in use answered /health at the last look; false after a search that fell back.
let answering = false;
const searchStore = createStore<SearchState>({ searching: false, ports: [], found: null, finishedAt: null });
let healthFailures = 0;
let checking = false;
let retries = 0;
let retryTimer: ReturnType<typeof setTimeout> | null = null;

/** The state of the agent search for the connection panel; `listener` runs after each change. */
export const subscribeSearch = searchStore.subscribe;
export const searchSnapshot = searchStore.get;

function startSearch(): Promise<string> {
  if (retryTimer !== null) clearTimeout(retryTimer);
  retryTimer = null;
  searchStore.set({ searching: true });
  located = search().then(({ ports, found }) => {
    base = baseAddress(found ?? FIRST_PORT);
    answering = found !== null;
    healthFailures = 0;
    searchStore.set({ searching: false, ports, found, finishedAt: Date.now() });
    if (answering) retries = 0;
    else scheduleRetry();
    return base;
  });
  return located;
}

// Nothing answered: search again after 1 s, 2 s, 4 s, ... at most 10 s apart.
function scheduleRetry(): void {
  const wait = Math.min(FIRST_RETRY_MS * 2 ** retries, MAX_RETRY_MS);
  retries += 1;
  retryTimer = setTimeout(() => {
    retryTimer = null;
    void startSearch();
  }, wait);
}

function settledOn(requestBase: string): boolean {
  return !searchStore.get().searching && requestBase === base;
}

/**
 * The agent's base address: the search's result, shared by every caller.
 * While a search runs, callers wait for it; otherwise they get the last
 * result at once.
 */
export function ServiceLocator(): Promise<string> {
  located ??= startSearch();
  return located;
}

/**
 * The header's /health poll at `requestBase` answered 2xx (`ok`) or not.
 * Two failures in a row mean the agent is gone from that port: the range is
 * searched again.
 */
export function noteHealth(requestBase: string, ok: boolean): void {
  if (!settledOn(requestBase)) return;
  if (ok) {
    healthFailures = 0;
    if (!answering) {
      // The agent came back on the fallback port itself.
      answering = true;
      retries = 0;
      if (retryTimer !== null) clearTimeout(retryTimer);
      retryTimer = null;
    }
    return;
  }
  healthFailures += 1;
  // While nothing answers, the retry timer paces the searches.
  if (answering && healthFailures >= 2) void startSearch();
}

/**
 * A data request to `requestBase` failed without a reply. If /health at that
 * port fails right after, the agent is gone from it and the range is searched
 * again. One such look at a time.
 */
export function noteUnreachable(requestBase: string): void {
  if (!settledOn(requestBase) || !answering || checking) return;
  checking = true;
  void timedFetch(`${requestBase}/health`, {}, LOOK_TIMEOUT_MS)
    .then((reply) => reply.ok, () => false)
    .then((ok) => {
      checking = false;
      if (!settledOn(requestBase) || !answering) return;
      if (ok) healthFailures = 0;
      else void startSearch();
    });
}
