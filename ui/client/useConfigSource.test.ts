import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useConfigSource } from './useConfigSource';

const api = vi.hoisted(() => ({ request: vi.fn<(path: string, init?: RequestInit) => Promise<unknown>>() }));
vi.mock('./apiRequest', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./apiRequest')>()),
  ApiRequest: (path: string, init?: RequestInit) => api.request(path, init),
}));

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const reads = () => api.request.mock.calls.filter(([, init]) => init?.method !== 'POST').length;
const doc = (url: string) => ({ cloud: { api_base_url: url } });

beforeEach(() => {
  vi.useFakeTimers();
  api.request.mockReset();
});
afterEach(() => vi.useRealTimers());

describe('configuration source: first load', () => {
  it('an agent that stays down: five attempts 1000 ms apart, only the fifth error shown', async () => {
    let n = 0;
    api.request.mockImplementation(() => Promise.reject(new Error(`down ${++n}`)));
    const { result } = renderHook(() => useConfigSource());
    for (let attempt = 1; attempt <= 4; attempt++) {
      await advance(0);
      expect(reads()).toBe(attempt);
      expect(result.current).toMatchObject({ error: null, loading: true });
      await advance(1000);
    }
    await advance(0);
    expect(reads()).toBe(5);
    expect(result.current).toMatchObject({ error: 'down 5', loading: true });
    await advance(999);
    expect(result.current.loading).toBe(true);
    await advance(1);
    expect(result.current).toMatchObject({ data: null, error: 'down 5', loading: false });
    await advance(60_000);
    expect(reads()).toBe(5);
  });

  it('an agent that comes up on the third attempt: data, no error, no more reads', async () => {
    api.request
      .mockRejectedValueOnce(new Error('down'))
      .mockRejectedValueOnce(new Error('down'))
      .mockResolvedValue(doc('https://cloud.example'));
    const { result } = renderHook(() => useConfigSource());
    await advance(2000);
    expect(result.current).toMatchObject({ data: doc('https://cloud.example'), error: null, loading: false });
    await advance(60_000);
    expect(reads()).toBe(3);
  });

  it('stops its attempts when unmounted', async () => {
    api.request.mockRejectedValue(new Error('down'));
    const { unmount } = renderHook(() => useConfigSource());
    await advance(1500);
    unmount();
    await advance(10_000);
    expect(reads()).toBe(2);
  });
});

describe('configuration source: saving', () => {
  it.each<[string, unknown, number]>([
    ['ok true re-reads the document', { ok: true }, 1],
    ['ok false does not re-read', { ok: false, error: 'invalid' }, 0],
    ['no ok member does not re-read', {}, 0],
    ['a truthy but non-boolean ok does not re-read', { ok: 'yes' }, 0],
  ])('%s', async (_name, reply, rereads) => {
    api.request.mockResolvedValueOnce(doc('https://old'));
    const { result } = renderHook(() => useConfigSource());
    await advance(0);
    api.request.mockImplementation((_path, init) =>
      Promise.resolve(init?.method === 'POST' ? reply : doc('https://new')),
    );
    let returned: unknown;
    await act(async () => {
      returned = await result.current.updateConfig(doc('https://new'));
    });
    expect(returned).toEqual(reply);
    expect(reads()).toBe(1 + rereads);
    expect(result.current.data).toEqual(rereads ? doc('https://new') : doc('https://old'));
    expect(result.current.saving).toBe(false);

    const post = api.request.mock.calls.find(([, init]) => init?.method === 'POST')!;
    expect(post[0]).toBe('/config');
    expect(new Headers(post[1]!.headers).get('Content-Type')).toBe('application/json');
    expect(JSON.parse(post[1]!.body as string)).toEqual(doc('https://new'));
  });

  it('a failed save rejects to the caller, shows saving while it runs and re-reads nothing', async () => {
    api.request.mockResolvedValueOnce(doc('https://old'));
    const { result } = renderHook(() => useConfigSource());
    await advance(0);
    let refuse: (e: Error) => void = () => {};
    api.request.mockImplementation(() => new Promise((_resolve, reject) => (refuse = reject)));
    let saved!: Promise<unknown>;
    act(() => {
      saved = result.current.updateConfig(doc('https://new'));
    });
    expect(result.current.saving).toBe(true);
    await act(async () => {
      refuse(new Error('HTTP 500'));
      await expect(saved).rejects.toThrow('HTTP 500');
    });
    expect(result.current.saving).toBe(false);
    expect(reads()).toBe(1);
  });

  it('refetch reads once, sets the error on failure and leaves loading alone', async () => {
    api.request.mockResolvedValueOnce(doc('https://a')).mockRejectedValueOnce(new Error('Load failed'));
    const { result } = renderHook(() => useConfigSource());
    await advance(0);
    await act(() => result.current.refetch());
    expect(result.current).toMatchObject({ data: doc('https://a'), error: 'Load failed', loading: false });
  });
});
