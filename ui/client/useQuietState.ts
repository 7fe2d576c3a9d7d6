import { useCallback, useRef, useState } from 'react';

/**
 * State fed by a timer: `update` works out the next value from the current
 * one and passes it to React only when it differs. React keeps each set
 * call that changes nothing (and whatever its updater holds, such as a whole
 * reply) queued on the component until the component next renders; a poll
 * whose answer stays the same would queue one per tick for as long as the
 * page stays open.
 */
export function useQuietState<S>(initial: S): [S, (next: (current: S) => S) => void] {
  const [state, setState] = useState(initial);
  const latest = useRef(state);
  const update = useCallback((next: (current: S) => S) => {
    const value = next(latest.current);
    if (Object.is(value, latest.current)) return;
    latest.current = value;
    setState(value);
  }, []);
  return [state, update];
}
