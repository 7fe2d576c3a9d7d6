import '@testing-library/jest-dom/vitest';
import { cleanup } from '@testing-library/react';
import { afterEach, vi } from 'vitest';
import { initI18n } from '../locales/i18n';
import { installBrowserStubs } from './browserStubs';

// Node-environment tests (tooling checks) have no window.
const hasWindow = typeof window !== 'undefined';
if (hasWindow) installBrowserStubs();

// Components look up their texts through react-i18next, as on the page.
initI18n();

// Vitest globals are off, so Testing Library cannot register its own unmount hook.
// Then what a test put on the window goes: stubs, the host bridge, the route.
afterEach(async () => {
  // A read a test left waiting (its timers stopped with it) must not answer the next test's.
  // Imported here, after the test file's mocks, so that it is the instance the test used.
  try {
    (await import('../client/apiRequest')).forgetReadsInFlight();
  } catch {
    // The test file replaced the module with a mock that has no such export.
  }
  if (!hasWindow) return;
  cleanup();
  vi.unstubAllGlobals();
  delete window.__VELUMO_HOST__;
  window.history.replaceState(null, '', window.location.pathname);
});
