import { vi } from 'vitest';

function mediaQueryList(query: string, matches: boolean): MediaQueryList {
  return {
    matches,
    media: query,
    onchange: null,
    addEventListener: () => {},
    removeEventListener: () => {},
    addListener: () => {},
    removeListener: () => {},
    dispatchEvent: () => false,
  };
}

/** A system colour preference for this test; `vi.unstubAllGlobals()` goes back to light. */
export function stubMatchMedia(prefersDark: boolean): void {
  vi.stubGlobal('matchMedia', (query: string) =>
    mediaQueryList(query, query === '(prefers-color-scheme: dark)' ? prefersDark : false),
  );
}

/** jsdom lacks what the design system's widgets need: a light system, a ResizeObserver that never fires. */
export function installBrowserStubs(): void {
  if (typeof window.matchMedia !== 'function') {
    window.matchMedia = (query: string) => mediaQueryList(query, false);
  }
  if (typeof globalThis.ResizeObserver !== 'function') {
    globalThis.ResizeObserver = class {
      observe() {}
      unobserve() {}
      disconnect() {}
    };
  }
  // Modal and ComposedModal scroll their focus target into view.
  Element.prototype.scrollIntoView ??= function scrollIntoView() {};
}
