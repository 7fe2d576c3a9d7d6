import { useCallback, useEffect, useEffectEvent, useState } from 'react';
import { errorMessage } from './apiRequest';
import { startPolling } from './polling';
import { sameReply } from './read';
import { useQuietState } from './useQuietState';

export interface PollingState<T> {
  /** The last successful reply; kept when a later request fails. */
  data: T | null;
  /** The last failure's message; cleared by the next success. */
  error: string | null;
  /** True until the first request of this instance has ended. */
  loading: boolean;
  /** Fetches at once and restarts the timer. */
  refetch: () => void;
}

interface Snapshot<T> {
  data: T | null;
  error: string | null;
  loading: boolean;
}

/**
 * What may restart a source: plain values only, compared by value. An object
 * or a function made during render is new on every render and would restart
 * the source (one request more) on each of them; the type rules them out.
 */
export type RestartKey = string | number | boolean | null | undefined;

/**
 * Repeats `fetchOnce` every `intervalMs` while the calling component is
 * mounted. A change of the interval, a `refetch` or a change of any value in
 * `restartOn` restarts the run (one request at once, a fresh timer); replies
 * of the previous run are dropped.
 */
export function usePollingSource<T>(
  fetchOnce: () => Promise<T>,
  intervalMs: number,
  restartOn: readonly RestartKey[] = [],
): PollingState<T> {
  const [snapshot, updateSnapshot] = useQuietState<Snapshot<T>>({ data: null, error: null, loading: true });
  const [refetchCount, setRefetchCount] = useState(0);
  // Reads the latest closure, so the caller need not memoise it.
  const fetchLatest = useEffectEvent(() => fetchOnce());

  useEffect(
    () =>
      startPolling(
        () => fetchLatest(),
        intervalMs,
        (result) =>
          updateSnapshot((prev) => {
            // A poll that brings nothing new keeps the snapshot, so nothing renders again.
            if (result.ok) {
              const same = !prev.loading && sameReply(prev.data, result.value);
              if (same && prev.error === null) return prev;
              return { data: same ? prev.data : result.value, error: null, loading: false };
            }
            const error = errorMessage(result.error);
            return !prev.loading && prev.error === error ? prev : { data: prev.data, error, loading: false };
          }),
      ),
    // The caller's restart keys are part of the restart rule by design.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [intervalMs, refetchCount, ...restartOn],
  );

  const refetch = useCallback(() => setRefetchCount((n) => n + 1), []);
  return { ...snapshot, refetch };
}
