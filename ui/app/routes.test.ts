import { describe, expect, it } from 'vitest';
import { pageFor } from './routes';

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
