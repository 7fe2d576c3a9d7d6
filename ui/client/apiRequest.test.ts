import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiRequest } from './apiRequest';

const held = vi.hoisted(() => ({
  token: null as string | null,
  noteHealth: vi.fn(),
  noteUnreachable: vi.fn(),
  noteTokenRefused: vi.fn(),
  noteTokenAccepted: vi.fn(),
  noteAgentLost: vi.fn(),
}));
vi.mock('./serviceLocator', () => ({
  ServiceLocator: () => Promise.resolve('http://127.0.0.1:19402'),
  noteHealth: held.noteHealth,
  noteUnreachable: held.noteUnreachable,
}));
vi.mock('./token', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./token')>()),
  readToken: () => held.token,
  tokenSettled: () => Promise.resolve(),
  noteTokenRefused: held.noteTokenRefused,
  noteTokenAccepted: held.noteTokenAccepted,
  noteAgentLost: held.noteAgentLost,
}));

const fetchMock = vi.fn<(url: string, init: RequestInit) => Promise<Response>>();
beforeEach(() => {
  held.token = null;
  vi.clearAllMocks();
  fetchMock.mockReset();
  vi.stubGlobal('fetch', fetchMock);
});
afterEach(() => vi.unstubAllGlobals());

function sentHeaders(): Headers {
  return fetchMock.mock.calls[0]![1].headers as Headers;
}

// A reply whose body stream breaks while being read.
function unreadable(status: number, statusText: string): Response {
  const body = new ReadableStream({
    start(controller) {
      controller.error(new Error('connection reset'));
    },
  });
  return new Response(body, { status, statusText });
}

describe('ApiRequest headers', () => {
  it.each<[string, string | null, HeadersInit | undefined, Record<string, string | null>]>([
    ['no token: no token header', null, undefined, { 'x-ipc-token': null }],
    ['token added', 'a'.repeat(64), undefined, { 'x-ipc-token': 'a'.repeat(64) }],
    [
      'caller headers kept beside the token',
      'tok',
      { 'Content-Type': 'application/json', Accept: 'application/json' },
      { 'content-type': 'application/json', accept: 'application/json', 'x-ipc-token': 'tok' },
    ],
    ['a caller token header is replaced', 'tok', { 'x-ipc-token': 'forged' }, { 'x-ipc-token': 'tok' }],
    ['without a token a caller value stays', null, [['X-IPC-Token', 'mine']], { 'x-ipc-token': 'mine' }],
  ])('%s', async (_name, token, callerHeaders, expected) => {
    held.token = token;
    fetchMock.mockResolvedValue(Response.json({}));
    await ApiRequest('/status/summary', callerHeaders ? { headers: callerHeaders } : undefined);
    const headers = sentHeaders();
    for (const [name, value] of Object.entries(expected)) expect(headers.get(name)).toBe(value);
  });

  it('appends the path unchanged and passes the other options on', async () => {
    fetchMock.mockResolvedValue(Response.json({ ok: true }));
    await ApiRequest('/series?state=UPLOAD_FAILED&limit=200', { method: 'POST', body: '{"a":1}' });
    const [url, init] = fetchMock.mock.calls[0]!;
    expect(url).toBe('http://127.0.0.1:19402/series?state=UPLOAD_FAILED&limit=200');
    expect(init.method).toBe('POST');
    expect(init.body).toBe('{"a":1}');
  });
});

describe('ApiRequest replies', () => {
  it.each<[string, () => Response, string]>([
    ['a failed reply rejects with its body text', () => new Response('Service paused', { status: 409 }), 'Service paused'],
    ['a JSON error body is not parsed', () => new Response('{"error":"bad"}', { status: 400 }), '{"error":"bad"}'],
    ['an empty failed body gives HTTP <status>', () => new Response('', { status: 500, statusText: 'Internal' }), 'HTTP 500'],
    ['an unreadable body gives the status text', () => unreadable(502, 'Bad Gateway'), 'Bad Gateway'],
    ['unreadable and no status text gives HTTP <status>', () => unreadable(503, ''), 'HTTP 503'],
  ])('%s', async (_name, reply, message) => {
    fetchMock.mockResolvedValue(reply());
    await expect(ApiRequest('/health')).rejects.toThrow(new Error(message));
  });

  it.each([
    ['an empty body', ''],
    ['a body that is not JSON', '<html>'],
  ])('a 2xx reply with %s rejects with the parse error', async (_name, body) => {
    fetchMock.mockResolvedValue(new Response(body, { status: 200 }));
    await expect(ApiRequest('/health')).rejects.toBeInstanceOf(SyntaxError);
  });

  it('fulfils with the parsed body of any 2xx reply', async () => {
    fetchMock.mockResolvedValue(new Response('{"version":"1.4.0"}', { status: 201 }));
    await expect(ApiRequest('/health')).resolves.toEqual({ version: '1.4.0' });
  });

  it('lets a network failure through with its own message', async () => {
    fetchMock.mockRejectedValue(new TypeError('Load failed'));
    await expect(ApiRequest('/health')).rejects.toThrow('Load failed');
  });
});

describe('what the agent\'s answers tell the locator and the token holder', () => {
  const BASE = 'http://127.0.0.1:19402';
  type Outcome = () => Promise<Response>;
  const status = (code: number, body = '{}'): Outcome => () => Promise.resolve(new Response(body, { status: code }));
  const noReply: Outcome = () => Promise.reject(new TypeError('Load failed'));

  it.each<[string, string, Outcome, Record<string, unknown[][]>]>([
    ['a data reply: the token is good', '/status/summary', status(200), { noteTokenAccepted: [['tok']] }],
    ['a 401: the token is refused', '/series?limit=50', status(401, 'Unauthorized'), { noteTokenRefused: [['tok']] }],
    ['another failure says nothing about the token', '/config', status(500), {}],
    ['a data request without reply: the locator looks', '/status/summary', noReply, { noteUnreachable: [[BASE]], noteAgentLost: [[]] }],
    ['a good /health', '/health', status(200), { noteHealth: [[BASE, true]] }],
    ['a failing /health', '/health', status(503, 'starting'), { noteHealth: [[BASE, false]], noteAgentLost: [[]] }],
    ['a /health without reply', '/health', noReply, { noteHealth: [[BASE, false]], noteAgentLost: [[]] }],
    ['a 401 on /health is still a refusal', '/health', status(401), { noteHealth: [[BASE, false]], noteAgentLost: [[]], noteTokenRefused: [['tok']] }],
  ])('%s', async (_name, path, outcome, expected) => {
    held.token = 'tok';
    fetchMock.mockImplementation(outcome);
    await ApiRequest(path).catch(() => {});
    const notes = Object.fromEntries(
      (['noteHealth', 'noteUnreachable', 'noteTokenRefused', 'noteTokenAccepted', 'noteAgentLost'] as const)
        .map((name) => [name, held[name].mock.calls])
        .filter(([, calls]) => (calls as unknown[]).length > 0),
    );
    expect(notes).toEqual(expected);
  });

  it('never shows the token sent, even when the agent quotes it back', async () => {
    held.token = 'e'.repeat(64);
    fetchMock.mockResolvedValue(new Response(`Unknown token ${'e'.repeat(64)}`, { status: 401 }));
    await expect(ApiRequest('/auth/status')).rejects.toThrow(new Error('Unknown token [token]'));
  });
});

describe('a refused request and a new token', () => {
  it('is sent once more with the token the host handed over since, and that reply counts', async () => {
    held.token = 'old';
    held.noteTokenRefused.mockImplementation(async () => {
      held.token = 'new';
      return true;
    });
    fetchMock.mockResolvedValueOnce(new Response('Unauthorized', { status: 401 })).mockResolvedValueOnce(Response.json({ total: 3 }));
    await expect(ApiRequest('/status/summary', { method: 'POST', body: '{"a":1}' })).resolves.toEqual({ total: 3 });
    expect(fetchMock.mock.calls.map(([, init]) => [new Headers(init.headers).get('X-IPC-Token'), init.body])).toEqual([
      ['old', '{"a":1}'],
      ['new', '{"a":1}'],
    ]);
    expect(held.noteTokenAccepted.mock.calls).toEqual([['new']]);
  });

  it('is sent once more only: a second refusal is the answer', async () => {
    held.token = 'old';
    held.noteTokenRefused.mockResolvedValue(true);
    fetchMock.mockImplementation(() => Promise.resolve(new Response('Unauthorized', { status: 401 })));
    await expect(ApiRequest('/auth/status')).rejects.toThrow('Unauthorized');
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });

  it('is not sent again when no other token came', async () => {
    held.token = 'tok';
    held.noteTokenRefused.mockResolvedValue(false);
    fetchMock.mockResolvedValue(new Response('Unauthorized', { status: 401 }));
    await expect(ApiRequest('/auth/status')).rejects.toThrow('Unauthorized');
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });
});
