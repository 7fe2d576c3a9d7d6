import { HEALTH_PATH } from './endpoints';
import { ServiceLocator, noteHealth, noteUnreachable } from './serviceLocator';
import { noteAgentLost, noteTokenAccepted, noteTokenRefused, readToken, tokenSettled, withoutToken } from './token';

export const TOKEN_HEADER = 'X-IPC-Token';

/**
 * How long a request may take, its reply's body included. Sources poll on a
 * fixed period without waiting for the last reply, so against an agent that
 * never finishes its replies each tick would leave one more request open for
 * good; past this they are given up with an error the page shows.
 */
export const REQUEST_TIMEOUT_MS = 15_000;
/**
 * The largest reply the page reads: well above any list it asks for, and far
 * below what would hold the page up while it is parsed on every poll.
 */
export const MAX_REPLY_BYTES = 2 * 1024 * 1024;

function tooLarge(): Error {
  return new Error(`The agent's reply is larger than ${MAX_REPLY_BYTES / (1024 * 1024)} MB`);
}

/** The reply's body as text, refused as soon as it grows past the limit (a declared length counts at once). */
async function readCappedText(reply: Response): Promise<string> {
  const declared = Number(reply.headers.get('Content-Length') ?? '');
  if (reply.body === null) return '';
  if (declared > MAX_REPLY_BYTES) {
    await reply.body.cancel().catch(() => undefined);
    throw tooLarge();
  }
  const reader = reply.body.getReader();
  const chunks: Uint8Array[] = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.byteLength;
    if (size > MAX_REPLY_BYTES) {
      await reader.cancel().catch(() => undefined);
      throw tooLarge();
    }
    chunks.push(value);
  }
  const body = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) {
    body.set(chunk, at);
    at += chunk.byteLength;
  }
  return new TextDecoder().decode(body);
}

/** The text a failed request reports; sources show it as their error. */
export function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}

/** Caller headers first, then the token (replacing any caller value of that name). */
export function requestHeaders(callerHeaders: HeadersInit | undefined, token: string | null): Headers {
  const headers = new Headers(callerHeaders);
  if (token !== null) headers.set(TOKEN_HEADER, token);
  return headers;
}

/** The message of a failed reply: its body, else its status text, else "HTTP <status>". */
export async function failedReplyMessage(reply: Response): Promise<string> {
  let text: string;
  try {
    text = await reply.text();
  } catch {
    text = reply.statusText;
  }
  return text !== '' ? text : `HTTP ${reply.status}`;
}

async function sendOnce(path: string, options: RequestInit): Promise<{ reply: Response; token: string | null }> {
  const [base] = await Promise.all([ServiceLocator(), tokenSettled()]);
  const token = readToken();
  const headers = requestHeaders(options.headers, token);
  const isHealth = path === HEALTH_PATH;
  let reply: Response;
  try {
    reply = await fetch(base + path, { ...options, headers });
  } catch (error) {
    noteAgentLost();
    if (isHealth) noteHealth(base, false);
    else noteUnreachable(base);
    throw error;
  }
  if (isHealth) {
    noteHealth(base, reply.ok);
    if (!reply.ok) noteAgentLost();
  } else if (reply.ok) {
    // /health needs no token, so only the other paths say whether the token is good.
    noteTokenAccepted(token);
  }
  return { reply, token };
}

/**
 * Sends one request to the agent and hands back its reply, whatever the
 * status. It waits for the host's answer to the token request, so that the
 * first requests already carry it, and tells the locator and the token holder
 * how the agent answered: a request that gets no reply may mean the agent
 * moved, a 401 that the token is stale. A 401 makes the page ask the host
 * for the token again; when that brings another token, the request is sent
 * once more with it (the agent acted on nothing it refused).
 */
export async function sendToAgent(path: string, options: RequestInit = {}): Promise<{ reply: Response; token: string | null }> {
  const first = await sendOnce(path, options);
  if (first.reply.status !== 401) return first;
  if (!(await noteTokenRefused(first.token))) return first;
  const second = await sendOnce(path, options);
  if (second.reply.status === 401) void noteTokenRefused(second.token);
  return second;
}

// Plain reads of a path now in flight, shared by every caller that asks for the same path
// meanwhile: the dashboard's tiles, chart and page read the summary on the same tick, and one
// request serves them all. Kept only until the reply is in, so a later read asks again.
const readsInFlight = new Map<string, Promise<unknown>>();

// The last reply of each path that a caller content with a recent reply asked for, and when it
// came. Only those paths are kept (not every series ever opened), and a write forgets them all,
// like the reads in flight.
const recentWanted = new Set<string>();
const recentReplies = new Map<string, { at: number; value: unknown }>();

/** Lets later reads ask afresh whatever is in flight or was answered now (a test's fresh start). */
export function forgetReadsInFlight(): void {
  readsInFlight.clear();
  recentWanted.clear();
  recentReplies.clear();
}

/**
 * A plain read that takes the last reply of `path` when it came less than
 * `maxAgeMs` ago (and no request with options was sent since), else asks
 * like `ApiRequest`. For a watcher that only needs the state now and then:
 * while a page polls the same path, the watcher costs no request.
 */
export function readRecent(path: string, maxAgeMs: number): Promise<unknown> {
  recentWanted.add(path);
  const recent = recentReplies.get(path);
  if (recent !== undefined && performance.now() - recent.at < maxAgeMs) return Promise.resolve(recent.value);
  return ApiRequest(path);
}

/**
 * One request to the agent; fulfils with the parsed JSON body, unchecked:
 * callers read it through the readers in `read.ts`. A plain read (no options)
 * of a path that is already being read shares that request and its reply,
 * which callers therefore must not change.
 */
export function ApiRequest(path: string, options?: RequestInit): Promise<unknown> {
  if (options !== undefined) {
    // A write (or any request with options) may change what a read in flight will answer: reads
    // asked for after it get a request of their own.
    readsInFlight.clear();
    recentReplies.clear();
    return requestOnce(path, options);
  }
  const pending = readsInFlight.get(path);
  if (pending) return pending;
  // Only its own entry: after a write cleared the set, a newer read of the path may stand there.
  const read: Promise<unknown> = requestOnce(path, {})
    .then((value) => {
      // Kept only while no write came since it was asked for: that one cleared the set.
      if (recentWanted.has(path) && readsInFlight.get(path) === read) recentReplies.set(path, { at: performance.now(), value });
      return value;
    })
    .finally(() => {
      if (readsInFlight.get(path) === read) readsInFlight.delete(path);
    });
  readsInFlight.set(path, read);
  return read;
}

async function requestOnce(path: string, options: RequestInit): Promise<unknown> {
  const controller = new AbortController();
  const timer = setTimeout(
    () => controller.abort(new Error(`No reply from the agent within ${REQUEST_TIMEOUT_MS / 1000} s`)),
    REQUEST_TIMEOUT_MS,
  );
  try {
    // One time limit for the whole request: a resend with a new token and the body included.
    const { reply, token } = await sendToAgent(path, { ...options, signal: controller.signal });
    if (!reply.ok) throw new Error(withoutToken(await failedReplyMessage(reply), token));
    // An empty or non-JSON body rejects with the parser's error.
    return JSON.parse(await readCappedText(reply)) as unknown;
  } finally {
    clearTimeout(timer);
  }
}
