// The timing core shared by every polled source: one tick at once, then a
// fixed-period timer that does not wait for the previous tick to finish.

export type TickResult<T> = { ok: true; value: T } | { ok: false; error: unknown };

/**
 * Runs `fetchOnce` now and every `intervalMs`, handing each result to
 * `apply`. Returns the stop operation: after it, results still in flight
 * are dropped.
 *
 * Ticks may overlap when a request outlasts the interval. A reply that is
 * older than one already applied is dropped, so a slow early reply never
 * overwrites newer data.
 */
export function startPolling<T>(
  fetchOnce: () => Promise<T>,
  intervalMs: number,
  apply: (result: TickResult<T>) => void,
): () => void {
  let stopped = false;
  let issued = 0;
  let applied = 0;

  const settle = (seq: number, result: TickResult<T>) => {
    if (stopped || seq < applied) return;
    applied = seq;
    apply(result);
  };

  const tick = () => {
    const seq = ++issued;
    let pending: Promise<T>;
    try {
      pending = fetchOnce();
    } catch (error) {
      pending = Promise.reject(error);
    }
    pending.then(
      (value) => settle(seq, { ok: true, value }),
      (error: unknown) => settle(seq, { ok: false, error }),
    );
  };

  tick();
  const timer = setInterval(tick, intervalMs);
  return () => {
    stopped = true;
    clearInterval(timer);
  };
}
