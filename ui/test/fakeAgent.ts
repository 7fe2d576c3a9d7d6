// A fake local agent at the fetch level: pages and the shell run their real
// data layer (locator, token, request helper, sources) against it.
import { vi } from 'vitest';

export const FAKE_AGENT_PORT = 19400;
export const FAKE_TOKEN = 'f'.repeat(64);

export interface FakeRequest {
  method: string;
  /** Path with its query, as the page asked for it: "/series?limit=50". */
  path: string;
  /** The path without its query. */
  pathname: string;
  query: URLSearchParams;
  headers: Headers;
  body: string | null;
}

/** A reply other than a plain 200 with a JSON body. */
export interface FakeReply {
  status: number;
  /** Sent as is when a text; written as JSON otherwise. */
  body: unknown;
  contentType?: string;
}

const REPLY = Symbol('fake reply');
type Marked = FakeReply & { [REPLY]: true };

/** An answer with a status: `reply(500, 'Service paused')`. A text body goes as plain text. */
export function reply(status: number, body: unknown = '', contentType?: string): FakeReply {
  return { status, body, ...(contentType ? { contentType } : {}), [REPLY]: true } as Marked;
}

function isReply(value: unknown): value is FakeReply {
  return typeof value === 'object' && value !== null && REPLY in value;
}

/**
 * What a route answers: a JSON value (sent with status 200), a `reply(...)`,
 * an Error (the request fails as a network error with its message), or a
 * function of the request returning any of these, or a promise of one (a
 * promise that never settles keeps the request pending).
 */
export type Answer = unknown | ((request: FakeRequest) => unknown);

export interface FakeAgent {
  /** Sets the answer of `METHOD path`; a path with "?" must match the query too. */
  on(method: string, path: string, answer: Answer): FakeAgent;
  /** Every request that reached the agent, oldest first. */
  readonly requests: FakeRequest[];
  /** The requests to one path (query ignored), optionally of one method. */
  requestsTo(pathname: string, method?: string): FakeRequest[];
  /** Forgets the logged requests (answers stay). */
  clearLog(): void;
  /** When set, a request without this token is refused with 401, as the agent does. */
  token: string | null;
  /** Whether the agent answers at all; when false every request fails as unreachable. */
  reachable: boolean;
}

const DEFAULT_ANSWERS: [string, Answer][] = [
  ['GET /health', { status: 'ok', version: '9.9.9-test' }],
  ['GET /auth/status', { authenticated: false }],
];

/**
 * Replaces `fetch` with the fake agent for the current test (undone by
 * `vi.unstubAllGlobals()` or the next install). Only 127.0.0.1:`port`
 * answers; every other address fails like a closed port.
 */
export function installFakeAgent(options: { port?: number; token?: string | null } = {}): FakeAgent {
  const port = options.port ?? FAKE_AGENT_PORT;
  const answers = new Map<string, Answer>(DEFAULT_ANSWERS);
  const requests: FakeRequest[] = [];

  const agent: FakeAgent = {
    on(method, path, answer) {
      answers.set(`${method.toUpperCase()} ${path}`, answer);
      return agent;
    },
    requests,
    requestsTo: (pathname, method) =>
      requests.filter((r) => r.pathname === pathname && (method === undefined || r.method === method.toUpperCase())),
    clearLog: () => {
      requests.length = 0;
    },
    token: options.token === undefined ? null : options.token,
    reachable: true,
  };

  async function respond(request: FakeRequest): Promise<Response> {
    const answer =
      answers.get(`${request.method} ${request.path}`) ?? answers.get(`${request.method} ${request.pathname}`);
    if (answer === undefined) return new Response(`No route for ${request.method} ${request.pathname}`, { status: 404 });
    let value = typeof answer === 'function' ? (answer as (r: FakeRequest) => unknown)(request) : answer;
    value = await value;
    if (value instanceof Error) throw new TypeError(value.message);
    if (isReply(value)) {
      const text = typeof value.body === 'string' ? value.body : JSON.stringify(value.body);
      const type = value.contentType ?? (typeof value.body === 'string' ? 'text/plain' : 'application/json');
      return new Response(text, { status: value.status, headers: { 'Content-Type': type } });
    }
    return new Response(JSON.stringify(value ?? null), { status: 200, headers: { 'Content-Type': 'application/json' } });
  }

  const fakeFetch = async (input: RequestInfo | URL, init: RequestInit = {}): Promise<Response> => {
    const url = new URL(typeof input === 'string' || input instanceof URL ? input.toString() : input.url);
    if (!agent.reachable || url.hostname !== '127.0.0.1' || url.port !== String(port)) {
      throw new TypeError('Load failed');
    }
    if (init.signal?.aborted) throw new DOMException('The operation was aborted.', 'AbortError');
    const request: FakeRequest = {
      method: (init.method ?? 'GET').toUpperCase(),
      path: url.pathname + url.search,
      pathname: url.pathname,
      query: url.searchParams,
      headers: new Headers(init.headers),
      body: typeof init.body === 'string' ? init.body : null,
    };
    requests.push(request);
    if (agent.token !== null && request.pathname !== '/health' && request.headers.get('X-IPC-Token') !== agent.token) {
      return new Response('Unauthorized', { status: 401 });
    }
    return respond(request);
  };

  vi.stubGlobal('fetch', vi.fn(fakeFetch));
  return agent;
}
