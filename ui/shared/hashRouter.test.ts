import { describe, expect, it } from 'vitest';
import { routePathFromHash } from './hashRouter';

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
