import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { stillReachable } from '../test/reachable';
import { sameHealth, useFlowDeviceStatus, useHealth, useSeriesDetail, useSeriesList } from './sources';

const api = vi.hoisted(() => ({ request: vi.fn<(path: string) => Promise<unknown>>() }));
vi.mock('./apiRequest', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./apiRequest')>()),
  ApiRequest: (path: string) => api.request(path),
}));

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const paths = () => api.request.mock.calls.map(([path]) => path);

beforeEach(() => {
  vi.useFakeTimers();
  api.request.mockReset();
});
afterEach(() => vi.useRealTimers());

describe('health source', () => {
  it('is connected exactly while the last request succeeded', async () => {
    api.request.mockResolvedValueOnce({ version: '2.1.0' }).mockRejectedValueOnce(new Error('Load failed'));
    api.request.mockResolvedValue({});
    const { result } = renderHook(() => useHealth(5000));
    expect(result.current).toEqual({ data: null, connected: false });
    await advance(0);
    expect(result.current).toEqual({ data: { version: '2.1.0' }, connected: true });
    await advance(5000);
    expect(result.current).toEqual({ data: null, connected: false });
    await advance(5000);
    expect(result.current).toEqual({ data: {}, connected: true });
    expect(paths()).toEqual(['/health', '/health', '/health']);
    // An equal answer (a new object each time) keeps the state: the header draws nothing again.
    api.request.mockImplementation(async () => ({}));
    const settled = result.current;
    await advance(5000);
    expect(result.current).toBe(settled);
  });

  it('lets go of every answer that changed nothing, however long the window stays open', async () => {
    const answers: WeakRef<object>[] = [];
    api.request.mockImplementation(async () => {
      const answer = { version: '2.4.0', uptime_secs: answers.length };
      answers.push(new WeakRef(answer));
      return answer;
    });
    const { result } = renderHook(() => useHealth(5000));
    for (let i = 0; i < 30; i++) await advance(5000);
    api.request.mockClear(); // the mock's own record of what it returned
    expect(answers).toHaveLength(31);
    expect(await stillReachable(answers)).toBe(1);
    expect(answers[0]!.deref()).toBe(result.current.data);
  });

  it('an uptime that grows is no change; any other member is', async () => {
    let reply: unknown = { status: 'ok', version: '2.4.0', uptime_secs: 10 };
    api.request.mockImplementation(async () => reply);
    const { result } = renderHook(() => useHealth(5000));
    await advance(0);
    const first = result.current;
    reply = { status: 'ok', version: '2.4.0', uptime_secs: 15 };
    await advance(5000);
    expect(result.current).toBe(first);
    reply = { status: 'ok', version: '2.5.0', uptime_secs: 20 };
    await advance(5000);
    expect(result.current.data).toEqual(reply);
  });
});

describe('sameHealth', () => {
  it.each([
    [{ version: '1', uptime_secs: 1 }, { version: '1', uptime_secs: 99 }, true],
    [{ version: '1', uptime_secs: 1 }, { version: '1' }, true],
    [{ version: '1' }, { version: '2' }, false],
    [{ version: '1', uptime_secs: 1 }, { version: '1', uptime_secs: 1, status: 'degraded' }, false],
    [null, { version: '1' }, false],
    ['text', 'text', true],
  ])('%j against %j: %s', (a, b, same) => {
    expect(sameHealth(a, b)).toBe(same);
  });
});

describe('series list source', () => {
  it('a new state filter requests at once with the new query and restarts the timer', async () => {
    api.request.mockResolvedValue({ items: [] });
    const { rerender } = renderHook(({ state }) => useSeriesList(state, 200, 0, 5000), {
      initialProps: { state: null as string | null },
    });
    await advance(3000);
    rerender({ state: 'UPLOAD_FAILED' });
    await advance(4999);
    expect(paths()).toEqual(['/series?limit=200', '/series?state=UPLOAD_FAILED&limit=200']);
    await advance(1);
    expect(paths()).toHaveLength(3);
  });
});

describe('device status source', () => {
  it('polls only while active, and requests once on each change; each reply names its sign-in', async () => {
    api.request.mockResolvedValue({ status: 'PENDING' });
    const { result, rerender } = renderHook(({ flow, active }) => useFlowDeviceStatus(flow, active, 3000), {
      initialProps: { flow: 0, active: false },
    });
    await advance(60_000);
    expect(paths()).toHaveLength(1);
    expect(result.current.data).toEqual({ flow: 0, reply: { status: 'PENDING' } });
    rerender({ flow: 1, active: true });
    expect(paths()).toHaveLength(2);
    await advance(0);
    expect(result.current.data).toEqual({ flow: 1, reply: { status: 'PENDING' } });
    await advance(9000);
    expect(paths()).toHaveLength(5);
    rerender({ flow: 1, active: false });
    await advance(60_000);
    expect(paths()).toHaveLength(6);
    expect(new Set(paths())).toEqual(new Set(['/auth/device/status']));
  });
});

describe('series detail source', () => {
  it('reads once per uid, drops a superseded reply, clears data without a uid', async () => {
    let answerFirst: (v: unknown) => void = () => {};
    api.request
      .mockImplementationOnce(() => new Promise((resolve) => (answerFirst = resolve)))
      .mockResolvedValueOnce({ series_uid: 'b' });
    const { result, rerender } = renderHook(({ uid }) => useSeriesDetail(uid), {
      initialProps: { uid: 'a' as string | null },
    });
    expect(result.current.loading).toBe(true);
    rerender({ uid: 'b' });
    await advance(0);
    expect(result.current).toEqual({ data: { series_uid: 'b' }, error: null, loading: false, dataUid: 'b' });
    await act(async () => answerFirst({ series_uid: 'a' }));
    expect(result.current.data).toEqual({ series_uid: 'b' });
    await advance(60_000);
    expect(paths()).toEqual(['/series/a', '/series/b']);

    rerender({ uid: null });
    expect(result.current).toMatchObject({ data: null, dataUid: null });
    expect(paths()).toHaveLength(2);
  });

  it('keeps the error of a failed read and starts idle without a uid', async () => {
    api.request.mockRejectedValue(new Error('Series not found'));
    const { result, rerender } = renderHook(({ uid }) => useSeriesDetail(uid), {
      initialProps: { uid: null as string | null },
    });
    expect(result.current).toEqual({ data: null, error: null, loading: false, dataUid: null });
    rerender({ uid: 'x y' });
    await advance(0);
    expect(result.current).toEqual({ data: null, error: 'Series not found', loading: false, dataUid: null });
    expect(paths()).toEqual(['/series/x%20y']);
  });
});
