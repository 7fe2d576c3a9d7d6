import { describe, expect, it } from 'vitest';
import { routePathFromHash } from './hashRouter';
import { pageFor } from './routes';

describe('route path of an address fragment', () => {
  it.each([
    ['', '/'],
    ['#', '/'],
    ['#/', '/'],
    ['#/logs', '/logs'],
    ['#/logs?level=ERROR', '/logs'],
    ['#/logs/', '/logs/'],
    ['#/Logs', '/Logs'],
  ])('%j gives %j', (hash, path) => {
    expect(routePathFromHash(hash)).toBe(path);
  });
});

describe('route table', () => {
  it.each(['/', '/discovered', '/configuration', '/auth', '/logs', '/diagnostics', '/settings'])('%s has a page', (path) => {
    expect(pageFor(path)).not.toBeNull();
  });

  // Exact matching only: no prefixes, no trailing slash, no case folding, no inherited keys.
  it.each(['/logs/', '/Logs', '/logs/x', '/dashboard', '', 'logs', 'constructor', '__proto__', '/settings/auth'])(
    '%j has none',
    (path) => {
      expect(pageFor(path)).toBeNull();
    },
  );
});
