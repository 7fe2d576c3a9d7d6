import { createContext, useContext, useSyncExternalStore, type ReactNode } from 'react';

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

export function navigate(path: string): void {
  window.location.hash = path;
}

function subscribe(onChange: () => void): () => void {
  window.addEventListener('hashchange', onChange);
  return () => window.removeEventListener('hashchange', onChange);
}

const currentPath = () => routePathFromHash(window.location.hash);

const RoutePathContext = createContext<string>('/');

export function HashRouter({ children }: { children: ReactNode }) {
  const path = useSyncExternalStore(subscribe, currentPath);
  return <RoutePathContext.Provider value={path}>{children}</RoutePathContext.Provider>;
}

export function useRoutePath(): string {
  return useContext(RoutePathContext);
}
