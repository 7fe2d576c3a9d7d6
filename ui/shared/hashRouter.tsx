import { createContext, useContext, useEffect, useEffectEvent, useSyncExternalStore, type ReactNode } from 'react';

// Routing on the address fragment (#/logs). The routes are a handful of fixed
// paths matched exactly, so a small router does the job of a library here.

/** The route path of a fragment: "#/logs" gives "/logs", an empty fragment "/". */
export function routePathFromHash(hash: string): string {
  const fragment = hash.startsWith('#') ? hash.slice(1) : hash;
  // A query written inside the fragment is not part of the path.
  const path = fragment.split('?', 1)[0] ?? '';
  return path === '' ? '/' : path;
}

/** The fragment link for a route path. */
export function hrefFor(path: string): string {
  return `#${path}`;
}

/** A page's veto on leaving it: answers true when the route may change. */
type LeaveGuard = () => boolean;

interface RouteState {
  path: string;
  /** Counts every arrival at a route, a second choice of the current one included. */
  visit: number;
}

const guards = new Set<LeaveGuard>();
const listeners = new Set<() => void>();
let state: RouteState | null = null;

function current(): RouteState {
  state ??= { path: routePathFromHash(window.location.hash), visit: 0 };
  return state;
}

function publish(next: RouteState): void {
  state = next;
  for (const listener of listeners) listener();
}

function onHashChange(): void {
  const shown = current();
  const next = routePathFromHash(window.location.hash);
  if (next === shown.path) return;
  for (const guard of guards) {
    if (!guard()) {
      // Stay: put the address back without another hashchange.
      window.history.replaceState(window.history.state, '', hrefFor(shown.path));
      return;
    }
  }
  publish({ path: next, visit: shown.visit + 1 });
}

function subscribe(onChange: () => void): () => void {
  if (listeners.size === 0) {
    // The address may have changed while nobody listened (tests, a remount).
    state = null;
    window.addEventListener('hashchange', onHashChange);
  }
  listeners.add(onChange);
  return () => {
    listeners.delete(onChange);
    if (listeners.size === 0) window.removeEventListener('hashchange', onHashChange);
  };
}

/** The current route chosen again (its rail item, say): resets a failed page without leaving it. */
export function revisitRoute(): void {
  const shown = current();
  publish({ path: shown.path, visit: shown.visit + 1 });
}

const RouteContext = createContext<RouteState>({ path: '/', visit: 0 });

export function HashRouter({ children }: { children: ReactNode }) {
  const route = useSyncExternalStore(subscribe, current);
  return <RouteContext.Provider value={route}>{children}</RouteContext.Provider>;
}

export function useRoutePath(): string {
  return useContext(RouteContext).path;
}

/** Changes with every arrival at a route, including choosing the current one again. */
export function useRouteVisit(): number {
  return useContext(RouteContext).visit;
}

/**
 * While `active`, leaving the route asks `confirm(message)` first (the host
 * shows it as a native dialog); declining keeps the page and its state.
 */
export function useLeaveGuard(active: boolean, message: string): void {
  const ask = useEffectEvent(() => window.confirm(message));
  useEffect(() => {
    if (!active) return;
    const guard: LeaveGuard = () => ask();
    guards.add(guard);
    return () => {
      guards.delete(guard);
    };
  }, [active]);
}
