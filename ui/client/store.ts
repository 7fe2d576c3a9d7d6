// A page-wide value that components follow through useSyncExternalStore: the
// snapshot is a new object after each change and the same one until then.

export interface Store<T extends object> {
  get: () => T;
  /** Merges `next` into the value and tells every listener. */
  set: (next: Partial<T>) => void;
  subscribe: (listener: () => void) => () => void;
}

export function createStore<T extends object>(initial: T): Store<T> {
  let value = initial;
  const listeners = new Set<() => void>();
  return {
    get: () => value,
    set: (next) => {
      value = { ...value, ...next };
      for (const listener of listeners) listener();
    },
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
