import { HEALTH_PATH } from './endpoints';
import { ServiceLocator, noteHealth, noteUnreachable } from './serviceLocator';
import { noteAgentLost, noteTokenAccepted, noteTokenRefused, readToken, tokenSettled, withoutToken } from './token';

export const TOKEN_HEADER = 'X-IPC-Token';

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

/**
 * One request to the agent; fulfils with the parsed JSON body, unchecked:
 * callers read it through the readers in `read.ts`.
 */
export async function ApiRequest(path: string, options: RequestInit = {}): Promise<unknown> {
  const { reply, token } = await sendToAgent(path, options);
  if (!reply.ok) throw new Error(withoutToken(await failedReplyMessage(reply), token));
  // An empty or non-JSON body rejects with the parser's error.
  return (await reply.json()) as unknown;
}
