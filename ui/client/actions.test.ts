import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  exportDiagnostics,
  logout,
  useDeliverDiscovered,
  usePauseResume,
  usePurge,
  useRetryFailed,
  useRetrySeries,
  useStartDeviceAuth,
} from './actions';
import { onOperatorAction, type OperatorAction } from './operatorActions';

const held = vi.hoisted(() => ({ token: null as string | null }));
vi.mock('./serviceLocator', () => ({
  ServiceLocator: () => Promise.resolve('http://127.0.0.1:19401'),
  noteHealth: () => {},
  noteUnreachable: () => {},
}));
vi.mock('./token', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./token')>()),
  readToken: () => held.token,
  tokenSettled: () => Promise.resolve(),
}));

const fetchMock = vi.fn<(url: string, init: RequestInit) => Promise<Response>>();
beforeEach(() => {
  held.token = 'tok';
  fetchMock.mockReset();
  vi.stubGlobal('fetch', fetchMock);
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('actions', () => {
  // Each case: the hook, how the page calls it, the path posted, the reply, the result.
  it.each<[string, () => unknown, (action: never) => Promise<unknown>, string, unknown, unknown]>([
    ['retry-failed returns retried_count', useRetryFailed, (a: { retry: () => Promise<unknown> }) => a.retry(), '/actions/retry-failed', { retried_count: 3 }, 3],
    ['retry-failed without a count returns null', useRetryFailed, (a: { retry: () => Promise<unknown> }) => a.retry(), '/actions/retry-failed', { ok: true }, null],
    ['purge returns purged_count', usePurge, (a: { purge: () => Promise<unknown> }) => a.purge(), '/actions/purge-spool', { purged_count: 0 }, 0],
    ['purge with a malformed count returns null', usePurge, (a: { purge: () => Promise<unknown> }) => a.purge(), '/actions/purge-spool', { purged_count: '7' }, null],
    ['retry one series encodes the uid', useRetrySeries, (a: { retry: (uid: string) => Promise<unknown> }) => a.retry('1.2/3'), '/actions/retry/1.2%2F3', {}, undefined],
    ['deliver encodes the series uid', useDeliverDiscovered, (a: { deliver: (uid: string) => Promise<unknown> }) => a.deliver('a b'), '/actions/deliver-discovered/a%20b', {}, undefined],
    ['start returns the whole reply', useStartDeviceAuth, (a: { start: () => Promise<unknown> }) => a.start(), '/auth/device/start', { user_code: 'ABCD-EFGH' }, { user_code: 'ABCD-EFGH' }],
  ])('%s', async (_name, useAction, call, path, reply, expected) => {
    fetchMock.mockResolvedValue(Response.json(reply));
    const action = renderHook(useAction).result.current as never;
    let result: unknown;
    await act(async () => {
      result = await call(action);
    });
    expect(result).toEqual(expected);
    const [url, init] = fetchMock.mock.calls[0]!;
    expect(url).toBe(`http://127.0.0.1:19401${path}`);
    expect(init.method).toBe('POST');
    expect(init.body).toBeUndefined();
  });

  it('pause and resume share one busy flag that clears on failure, and errors reach the caller', async () => {
    let refuse: (r: Response) => void = () => {};
    fetchMock.mockImplementation(() => new Promise((resolve) => (refuse = resolve)));
    const { result } = renderHook(() => usePauseResume());
    let pending!: Promise<void>;
    act(() => {
      pending = result.current.resume();
    });
    await act(() => Promise.resolve());
    expect(result.current.loading).toBe(true);
    await act(async () => {
      refuse(new Response('Pipeline already running', { status: 409 }));
      await expect(pending).rejects.toThrow('Pipeline already running');
    });
    expect(result.current.loading).toBe(false);
    expect(fetchMock.mock.calls[0]![0]).toBe('http://127.0.0.1:19401/actions/resume');

    fetchMock.mockResolvedValue(Response.json({}));
    await act(() => result.current.pause());
    expect(fetchMock.mock.calls[1]![0]).toBe('http://127.0.0.1:19401/actions/pause');
  });
});

describe('what the operator did', () => {
  const retryFailed = () => renderHook(useRetryFailed).result.current.retry;
  const retryOne = () => {
    const { retry } = renderHook(useRetrySeries).result.current;
    return () => retry('1.2');
  };
  // What the desktop notifications must not take for news: only actions the agent accepted.
  it.each<[string, () => () => Promise<unknown>, Response, OperatorAction[]]>([
    ['retry-failed with its count', retryFailed, Response.json({ retried_count: 4 }), [{ kind: 'retry', count: 4 }]],
    ['retry-failed without a count', retryFailed, Response.json({ ok: true }), [{ kind: 'retry', count: null }]],
    ['one series retried', retryOne, Response.json({ ok: true }), [{ kind: 'retry', count: 1 }]],
    ['a refused retry', retryOne, new Response('Not failed', { status: 409 }), []],
    ['logout', () => logout, Response.json({ ok: true }), [{ kind: 'logout' }]],
    ['a failed logout', () => logout, new Response('Agent busy', { status: 503 }), []],
  ])('%s', async (_name, prepare, reply, expected) => {
    fetchMock.mockResolvedValue(reply);
    const run = prepare();
    const seen: OperatorAction[] = [];
    const stop = onOperatorAction((action) => seen.push(action));
    await act(async () => {
      await run().catch(() => {});
    });
    stop();
    expect(seen).toEqual(expected);
  });
});

describe('diagnostics export', () => {
  function watchDownload() {
    const events: string[] = [];
    let fileName = '';
    vi.spyOn(URL, 'createObjectURL').mockImplementation(() => {
      events.push('create');
      return 'blob:velumo/1';
    });
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => events.push(`revoke ${url}`));
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      fileName = this.download;
      events.push(`click ${this.href}`);
    });
    return { events, fileName: () => fileName };
  }

  it('saves the archive under the UTC date and releases the address right after', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2025-03-14T22:30:00-03:00'));
    const download = watchDownload();
    fetchMock.mockResolvedValue(new Response(new Uint8Array([0x50, 0x4b, 3, 4])));
    await exportDiagnostics();
    expect(download.fileName()).toBe('velumo-diagnostics-2025-03-15.zip');
    expect(download.events).toEqual(['create', 'click blob:velumo/1', 'revoke blob:velumo/1']);
    const [url, init] = fetchMock.mock.calls[0]!;
    expect(url).toBe('http://127.0.0.1:19401/diagnostics/export');
    expect(init.method).toBe('POST');
    expect(init.body).toBeUndefined();
    expect([...new Headers(init.headers)]).toEqual([['x-ipc-token', 'tok']]);
    expect(document.querySelector('a[download]')).toBeNull();
  });

  it('sends no header at all without a token', async () => {
    held.token = null;
    watchDownload();
    fetchMock.mockResolvedValue(new Response('zip'));
    await exportDiagnostics();
    const init = fetchMock.mock.calls[0]![1];
    expect(init.method).toBe('POST');
    expect([...new Headers(init.headers)]).toEqual([]);
  });

  it('a refused export reports only its status, never the body, and downloads nothing', async () => {
    const download = watchDownload();
    fetchMock.mockResolvedValue(new Response('disk full', { status: 507 }));
    await expect(exportDiagnostics()).rejects.toThrow(new Error('HTTP 507'));
    expect(download.events).toEqual([]);
  });
});
