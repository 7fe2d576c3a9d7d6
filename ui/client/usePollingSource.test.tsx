import { act, render, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, expectTypeOf, it, vi } from 'vitest';
import { stillReachable } from '../test/reachable';
import { usePollingSource, type RestartKey } from './usePollingSource';

// A fetch operation whose every call is answered by hand, in any order.
function scriptedFetch() {
  const calls: { resolve: (v: string) => void; reject: (e: Error) => void }[] = [];
  const fetchOnce = vi.fn(
    () =>
      new Promise<string>((resolve, reject) => {
        calls.push({ resolve, reject });
      }),
  );
  const answer = async (index: number, value: string | Error) => {
    await act(async () => {
      const call = calls[index]!;
      if (value instanceof Error) call.reject(value);
      else call.resolve(value);
    });
  };
  return { fetchOnce, answer };
}

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('usePollingSource', () => {
  it('ticks at once, then on a fixed period that does not wait for replies', async () => {
    const { fetchOnce } = scriptedFetch();
    renderHook(() => usePollingSource(fetchOnce, 1000));
    expect(fetchOnce).toHaveBeenCalledTimes(1);
    await advance(999);
    expect(fetchOnce).toHaveBeenCalledTimes(1);
    await advance(1);
    expect(fetchOnce).toHaveBeenCalledTimes(2);
    // None of the requests has answered, yet the timer keeps its pace.
    await advance(3000);
    expect(fetchOnce).toHaveBeenCalledTimes(5);
  });

  it('loading lasts until the first request ends; data survives errors; success clears the error', async () => {
    const { fetchOnce, answer } = scriptedFetch();
    const { result } = renderHook(() => usePollingSource(fetchOnce, 1000));
    expect(result.current).toMatchObject({ data: null, error: null, loading: true });

    await answer(0, new Error('HTTP 503'));
    expect(result.current).toMatchObject({ data: null, error: 'HTTP 503', loading: false });

    await advance(1000);
    await answer(1, 'first');
    expect(result.current).toMatchObject({ data: 'first', error: null, loading: false });

    await advance(1000);
    await answer(2, new Error('Load failed'));
    expect(result.current).toMatchObject({ data: 'first', error: 'Load failed', loading: false });

    await advance(1000);
    await answer(3, 'second');
    expect(result.current).toMatchObject({ data: 'second', error: null, loading: false });
  });

  it('a poll that brings nothing new keeps the data object and draws nothing again', async () => {
    const reply = { total: 3, by_state: { DELIVERED: 3 } };
    const replies: (object | Error)[] = [reply, reply, new Error('Load failed'), new Error('Load failed'), reply];
    let call = 0;
    // A fresh but equal object each time, as a parsed reply is.
    const fetchOnce = () => {
      const next = replies[call++]!;
      return next instanceof Error ? Promise.reject(next) : Promise.resolve(structuredClone(next));
    };
    const seen: unknown[] = [];
    function Shown({ data, error }: { data: unknown; error: string | null }) {
      seen.push(data);
      return <p>{error}</p>;
    }
    function Page() {
      const { data, error } = usePollingSource(fetchOnce, 1000);
      return <Shown data={data} error={error} />;
    }
    render(<Page />);
    await advance(0);
    expect(seen).toHaveLength(2); // before and after the first reply
    await advance(1000);
    expect(seen).toHaveLength(2);
    await advance(1000); // the first failure shows, with the data kept
    await advance(1000); // the same failure again changes nothing
    expect(seen).toHaveLength(3);
    await advance(1000); // success clears the error; the data is still the first object
    expect(seen).toHaveLength(4);
    expect(new Set(seen.slice(1)).size).toBe(1);
  });

  it('lets go of every reply that brought nothing new, however long the page stays open', async () => {
    // A quiet night: the same list, parsed afresh on every poll, and nothing on screen changes.
    const replies: WeakRef<object>[] = [];
    const fetchOnce = () => {
      const reply = { total: 240, items: Array.from({ length: 50 }, (_, i) => ({ uid: `1.2.${i}` })) };
      replies.push(new WeakRef(reply));
      return Promise.resolve(reply);
    };
    const { result } = renderHook(() => usePollingSource(fetchOnce, 1000));
    await advance(0);
    for (let i = 0; i < 30; i++) await advance(1000);
    expect(replies).toHaveLength(31);
    // Only the reply on screen is kept.
    expect(await stillReachable(replies)).toBe(1);
    expect(replies[0]!.deref()).toBe(result.current.data);
  });

  it('a fetch operation that throws instead of rejecting becomes an error, not a crash', async () => {
    const fetchOnce = vi.fn((): Promise<string> => {
      throw new Error('bad path');
    });
    const { result } = renderHook(() => usePollingSource(fetchOnce, 1000));
    await advance(0);
    expect(result.current).toMatchObject({ error: 'bad path', loading: false });
  });

  it('drops a slow reply that arrives after a newer one was applied', async () => {
    const { fetchOnce, answer } = scriptedFetch();
    const { result } = renderHook(() => usePollingSource(fetchOnce, 1000));
    await advance(1000);
    await answer(1, 'newer');
    await answer(0, 'older');
    expect(result.current.data).toBe('newer');
    // An older failure is dropped too: it says nothing about the agent now.
    await advance(2000);
    await answer(3, 'newest');
    await answer(2, new Error('stale failure'));
    expect(result.current).toMatchObject({ data: 'newest', error: null });
  });

  it('replies that arrive in order are all applied, even while overlapping', async () => {
    const { fetchOnce, answer } = scriptedFetch();
    const { result } = renderHook(() => usePollingSource(fetchOnce, 1000));
    await advance(1000);
    await answer(0, 'a');
    expect(result.current.data).toBe('a');
    await answer(1, 'b');
    expect(result.current.data).toBe('b');
  });

  it.each([
    ['a dependency change', (r: { deps: RestartKey[]; interval: number }) => ({ ...r, deps: ['UPLOAD_FAILED'] })],
    ['an interval change', (r: { deps: RestartKey[]; interval: number }) => ({ ...r, interval: 1500 })],
  ])('%s restarts: one request at once, a fresh timer, old replies dropped', async (_name, change) => {
    const { fetchOnce, answer } = scriptedFetch();
    const { result, rerender } = renderHook((p) => usePollingSource(fetchOnce, p.interval, p.deps), {
      initialProps: { deps: [null] as RestartKey[], interval: 1000 },
    });
    await advance(600);
    rerender(change({ deps: [null], interval: 1000 }));
    expect(fetchOnce).toHaveBeenCalledTimes(2);
    await advance(900);
    expect(fetchOnce).toHaveBeenCalledTimes(2); // the old timer would have fired at 1000
    await answer(0, 'from the old run');
    expect(result.current).toMatchObject({ data: null, loading: true });
    await answer(1, 'from the new run');
    expect(result.current).toMatchObject({ data: 'from the new run', loading: false });
  });

  // Checked by the type check: an object made during render would restart the source on every render.
  it('takes only plain values as restart keys', () => {
    expectTypeOf(usePollingSource).parameter(2).toEqualTypeOf<readonly RestartKey[] | undefined>();
    expectTypeOf<{ state: string }>().not.toExtend<RestartKey>();
    expectTypeOf<() => void>().not.toExtend<RestartKey>();
  });

  it('keeps data and loading across a restart', async () => {
    const { fetchOnce, answer } = scriptedFetch();
    const { result, rerender } = renderHook(({ dep }) => usePollingSource(fetchOnce, 1000, [dep]), {
      initialProps: { dep: 1 },
    });
    await answer(0, 'page 1');
    rerender({ dep: 2 });
    expect(result.current).toMatchObject({ data: 'page 1', loading: false });
  });

  it('refetch requests at once and restarts the timer from then', async () => {
    const { fetchOnce } = scriptedFetch();
    const { result } = renderHook(() => usePollingSource(fetchOnce, 5000));
    await advance(2500);
    act(() => result.current.refetch());
    expect(fetchOnce).toHaveBeenCalledTimes(2);
    await advance(4999);
    expect(fetchOnce).toHaveBeenCalledTimes(2);
    await advance(1);
    expect(fetchOnce).toHaveBeenCalledTimes(3);
  });

  it('stops on unmount and drops replies still in flight', async () => {
    const { fetchOnce, answer } = scriptedFetch();
    const { result, unmount } = renderHook(() => usePollingSource(fetchOnce, 1000));
    unmount();
    await answer(0, 'late');
    await advance(5000);
    expect(fetchOnce).toHaveBeenCalledTimes(1);
    expect(result.current.data).toBeNull();
  });

  it('calls the latest fetch operation without restarting on a new closure', async () => {
    const first = vi.fn(() => Promise.resolve('first'));
    const second = vi.fn(() => Promise.resolve('second'));
    const { rerender } = renderHook(({ op }) => usePollingSource(op, 1000), { initialProps: { op: first } });
    rerender({ op: second });
    expect(second).not.toHaveBeenCalled();
    await advance(1000);
    expect(first).toHaveBeenCalledTimes(1);
    expect(second).toHaveBeenCalledTimes(1);
  });
});
