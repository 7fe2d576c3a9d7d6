import { ServiceLocator } from './serviceLocator';
import { readToken, tokenSettled } from './token';

export const TOKEN_HEADER = 'X-IPC-Token';

/**
 * How long a request may take, its reply's body included. Sources poll on a
 * fixed period without waiting for the last reply, so against an agent that
 * never finishes its replies each tick would leave one more request open for
 * good; past this they are given up with an error the page shows.
 */
export const REQUEST_TIMEOUT_MS = 15_000;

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

/**
 * One request to the agent; fulfils with the parsed JSON body, unchecked:
 * callers read it through the readers in `read.ts`. It waits for the host's
 * answer to the token request, so that the first requests already carry it.
 */
export async function ApiRequest(path: string, options: RequestInit = {}): Promise<unknown> {
  const [base] = await Promise.all([ServiceLocator(), tokenSettled()]);
  const headers = requestHeaders(options.headers, readToken());
  const controller = new AbortController();
  const timer = setTimeout(
    () => controller.abort(new Error(`No reply from the agent within ${REQUEST_TIMEOUT_MS / 1000} s`)),
    REQUEST_TIMEOUT_MS,
  );
  try {
    const reply = await fetch(base + path, { ...options, headers, signal: controller.signal });
    if (!reply.ok) throw new Error(await failedReplyMessage(reply));
    // An empty or non-JSON body rejects with the parser's error.
    return (await reply.json()) as unknown;
  } finally {
    clearTimeout(timer);
  }
}
