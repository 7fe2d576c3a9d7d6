import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiRequest, MAX_REPLY_BYTES, REQUEST_TIMEOUT_MS, forgetReadsInFlight, readRecent } from './apiRequest';
import { startPolling } from './polling';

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
  forgetReadsInFlight();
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

  it('reads a reply up to the size limit and refuses one past it, declared or streamed, without reading it all', async () => {
    const items = (bytes: number) => `{"items":"${'x'.repeat(bytes - 12)}"}`;
    fetchMock.mockResolvedValueOnce(new Response(items(MAX_REPLY_BYTES), { status: 200 }));
    await expect(ApiRequest('/series')).resolves.toMatchObject({ items: expect.any(String) });

    fetchMock.mockResolvedValueOnce(new Response(items(MAX_REPLY_BYTES + 1), { status: 200 }));
    await expect(ApiRequest('/series')).rejects.toThrow("The agent's reply is larger than 2 MB");

    const declared = new Response('{}', { status: 200, headers: { 'Content-Length': String(10 * MAX_REPLY_BYTES) } });
    fetchMock.mockResolvedValueOnce(declared);
    await expect(ApiRequest('/series')).rejects.toThrow('larger than 2 MB');

    // A body that never ends is dropped once past the limit, not read to the time limit.
    let pulled = 0;
    const endless = new ReadableStream<Uint8Array>({
      pull(controller) {
        pulled += 1;
        controller.enqueue(new Uint8Array(64 * 1024).fill(0x20));
      },
    });
    fetchMock.mockResolvedValueOnce(new Response(endless, { status: 200 }));
    await expect(ApiRequest('/series')).rejects.toThrow('larger than 2 MB');
    expect(pulled).toBeLessThanOrEqual(MAX_REPLY_BYTES / (64 * 1024) + 2);
  });

  it('lets a network failure through with its own message', async () => {
    fetchMock.mockRejectedValue(new TypeError('Load failed'));
    await expect(ApiRequest('/health')).rejects.toThrow('Load failed');
  });
});

// A fetch that honours its abort signal, as the web view's does: the reply never comes (or,
// with `headers`, its body never ends) unless the request is aborted.
function neverEnding(headers = false) {
  return (_url: string, init: RequestInit): Promise<Response> => {
    const signal = init.signal!;
    if (headers) {
      const body = new ReadableStream({
        start(controller) {
          controller.enqueue(new TextEncoder().encode('{"items": ['));
          signal.addEventListener('abort', () => controller.error(signal.reason));
        },
      });
      return Promise.resolve(new Response(body, { status: 200 }));
    }
    return new Promise((_resolve, reject) => signal.addEventListener('abort', () => reject(signal.reason)));
  };
}

describe('ApiRequest time-out', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    ['no reply at all', false],
    ['a reply whose body never ends', true],
  ])('gives up on %s after the time-out, with a message saying so', async (_name, headers) => {
    fetchMock.mockImplementation(neverEnding(headers));
    const outcome = ApiRequest('/series?limit=200').then(
      () => 'fulfilled',
      (error: unknown) => (error as Error).message,
    );
    await vi.advanceTimersByTimeAsync(REQUEST_TIMEOUT_MS - 1);
    expect(await Promise.race([outcome, Promise.resolve('pending')])).toBe('pending');
    await vi.advanceTimersByTimeAsync(1);
    expect(await outcome).toBe('No reply from the agent within 15 s');
  });

  it('leaves no timer behind once a reply has come', async () => {
    fetchMock.mockResolvedValue(Response.json({ ok: true }));
    await ApiRequest('/health');
    expect(vi.getTimerCount()).toBe(0);
  });

  it('keeps a source that ticks on a fixed period from piling up requests against an agent that never answers', async () => {
    let open = 0;
    fetchMock.mockImplementation((url, init) => {
      open += 1;
      init.signal!.addEventListener('abort', () => (open -= 1));
      return neverEnding()(url, init);
    });
    const errors: string[] = [];
    const stop = startPolling(
      () => ApiRequest('/status/summary'),
      5000,
      (result) => {
        if (!result.ok) errors.push((result.error as Error).message);
      },
    );
    await vi.advanceTimersByTimeAsync(120_000);
    stop();
    // Ticks that come while a read waits share it: one request open at a time, each given up
    // after 15 s, the next asked at the first tick after that (every 20 s for two minutes).
    expect(fetchMock).toHaveBeenCalledTimes(7);
    expect(open).toBeLessThanOrEqual(1);
    expect(errors.at(-1)).toBe('No reply from the agent within 15 s');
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

describe('plain reads of one path in flight share one request', () => {
  // A reply the test lets go when it chooses.
  function heldReply() {
    let release: ((reply: Response) => void) | undefined;
    fetchMock.mockImplementationOnce(() => new Promise<Response>((resolve) => (release = resolve)));
    return async (body: unknown) => {
      await vi.waitFor(() => expect(release).toBeDefined());
      release!(Response.json(body));
    };
  }

  it('callers asking meanwhile get the same reply; a read after it asks again', async () => {
    const release = heldReply();
    const first = ApiRequest('/status/summary');
    const second = ApiRequest('/status/summary');
    const other = ApiRequest('/health');
    fetchMock.mockImplementation(() => Promise.resolve(Response.json({ other: true })));
    await release({ total: 3 });
    expect(await first).toEqual({ total: 3 });
    expect(await second).toBe(await first);
    await other;
    expect(fetchMock.mock.calls.map(([url]) => url)).toEqual([
      'http://127.0.0.1:19402/status/summary',
      'http://127.0.0.1:19402/health',
    ]);
    fetchMock.mockImplementation(() => Promise.resolve(Response.json({ total: 4 })));
    expect(await ApiRequest('/status/summary')).toEqual({ total: 4 });
    expect(fetchMock).toHaveBeenCalledTimes(3);
  });

  it('a failure reaches every caller, and the next read asks again', async () => {
    fetchMock.mockResolvedValueOnce(new Response('Service paused', { status: 409 }));
    const reads = [ApiRequest('/status/summary'), ApiRequest('/status/summary')];
    for (const read of reads) await expect(read).rejects.toThrow('Service paused');
    fetchMock.mockResolvedValue(Response.json({ total: 1 }));
    await expect(ApiRequest('/status/summary')).resolves.toEqual({ total: 1 });
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });

  it('a request with options is never shared, and a read asked for after one asks afresh', async () => {
    const release = heldReply();
    const before = ApiRequest('/config');
    fetchMock.mockImplementation(() => Promise.resolve(Response.json({ saved: true })));
    await ApiRequest('/config', { method: 'POST', body: '{}' });
    const after = ApiRequest('/config');
    await release({ stale: true });
    expect(await before).toEqual({ stale: true });
    expect(await after).toEqual({ saved: true });
    expect(fetchMock.mock.calls.map(([, init]) => init.method ?? 'GET')).toEqual(['GET', 'POST', 'GET']);
  });
});

describe('a read content with a recent reply', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('takes the last reply while it is younger than asked, and asks again once it is older', async () => {
    let total = 0;
    fetchMock.mockImplementation(async () => Response.json({ total: (total += 1) }));
    await readRecent('/status/summary', 10_000);
    await vi.advanceTimersByTimeAsync(9_000);
    await expect(readRecent('/status/summary', 10_000)).resolves.toEqual({ total: 1 });
    expect(fetchMock).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1_000);
    await expect(readRecent('/status/summary', 10_000)).resolves.toEqual({ total: 2 });
    // Its own reply counts as recent too, and another path is never taken for it.
    await expect(readRecent('/status/summary', 10_000)).resolves.toEqual({ total: 2 });
    await expect(readRecent('/health', 10_000)).resolves.toEqual({ total: 3 });
  });

  it('keeps the replies of no path that nobody reads this way', async () => {
    fetchMock.mockImplementation(async () => Response.json({ uid: '1.2.3' }));
    await ApiRequest('/series/1.2.3');
    await expect(readRecent('/series/1.2.3', 10_000)).resolves.toEqual({ uid: '1.2.3' });
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });

  it('never takes a failure, nor a reply from before a write', async () => {
    fetchMock.mockResolvedValueOnce(Response.json({ paused: false }));
    await readRecent('/status/summary', 10_000);
    fetchMock.mockResolvedValueOnce(Response.json({ ok: true }));
    await ApiRequest('/actions/pause', { method: 'POST' });
    fetchMock.mockResolvedValueOnce(new Response('busy', { status: 503 }));
    await expect(readRecent('/status/summary', 10_000)).rejects.toThrow('busy');
    fetchMock.mockResolvedValueOnce(Response.json({ paused: true }));
    await expect(readRecent('/status/summary', 10_000)).resolves.toEqual({ paused: true });
  });

  it('keeps no reply that was asked for before a write and came after it', async () => {
    fetchMock.mockResolvedValueOnce(Response.json({ paused: false }));
    await readRecent('/status/summary', 0);
    let release: ((reply: Response) => void) | undefined;
    fetchMock.mockImplementationOnce(() => new Promise<Response>((resolve) => (release = resolve)));
    const before = ApiRequest('/status/summary');
    fetchMock.mockResolvedValueOnce(Response.json({ ok: true }));
    await ApiRequest('/actions/pause', { method: 'POST' });
    await vi.waitFor(() => expect(release).toBeDefined());
    release!(Response.json({ paused: false }));
    await before;
    fetchMock.mockResolvedValueOnce(Response.json({ paused: true }));
    await expect(readRecent('/status/summary', 10_000)).resolves.toEqual({ paused: true });
  });
});
