import { useCallback, useEffect, useEffectEvent, useState, type DependencyList } from 'react';
import { errorMessage } from './apiRequest';
import { startPolling } from './polling';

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
 * Repeats `fetchOnce` every `intervalMs` while the calling component is
 * mounted. A change of the interval, a `refetch` or a change of any value in
 * `deps` restarts the run (one request at once, a fresh timer); replies of
 * the previous run are dropped.
 */
export function usePollingSource<T>(
  fetchOnce: () => Promise<T>,
  intervalMs: number,
  deps: DependencyList = [],
): PollingState<T> {
  const [snapshot, setSnapshot] = useState<Snapshot<T>>({ data: null, error: null, loading: true });
  const [refetchCount, setRefetchCount] = useState(0);
  // Reads the latest closure, so the caller need not memoise it.
  const fetchLatest = useEffectEvent(() => fetchOnce());

  useEffect(
    () =>
      startPolling(
        () => fetchLatest(),
        intervalMs,
        (result) =>
          setSnapshot((prev) =>
            result.ok
              ? { data: result.value, error: null, loading: false }
              : { data: prev.data, error: errorMessage(result.error), loading: false },
          ),
      ),
    // The caller's dependency list is part of the restart rule by design.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [intervalMs, refetchCount, ...deps],
  );

  const refetch = useCallback(() => setRefetchCount((n) => n + 1), []);
  return { ...snapshot, refetch };
}
