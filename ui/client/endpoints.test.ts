import { describe, expect, it } from 'vitest';
import {
  deliverDiscoveredPath,
  diagnosticsFileName,
  discoveredPath,
  logTailPath,
  retrySeriesPath,
  seriesDetailPath,
  seriesListPath,
} from './endpoints';

describe('query strings', () => {
  it.each<[string | null, number, number, string]>([
    [null, 50, 0, '/series?limit=50'],
    ['', 200, 0, '/series?limit=200'],
    ['UPLOAD_FAILED', 200, 0, '/series?state=UPLOAD_FAILED&limit=200'],
    ['DELIVERED', 50, 100, '/series?state=DELIVERED&limit=50&offset=100'],
    [null, 50, 25, '/series?limit=50&offset=25'],
    [null, 50, -1, '/series?limit=50'],
    ['A B&C', 10, 0, '/series?state=A+B%26C&limit=10'],
  ])('series list: state %j, limit %i, offset %i', (state, limit, offset, path) => {
    expect(seriesListPath(state, limit, offset)).toBe(path);
  });

  it('discovered and log tail append the number in decimal', () => {
    expect(discoveredPath(100)).toBe('/discovered?limit=100');
    expect(logTailPath(100)).toBe('/logs/tail?lines=100');
    expect(logTailPath(50)).toBe('/logs/tail?lines=50');
  });
});

describe('uid path segments', () => {
  const uid = "1.2.840/113619 2?x#y&z%ü";
  const encoded = '1.2.840%2F113619%202%3Fx%23y%26z%25%C3%BC';
  it.each([
    [seriesDetailPath, `/series/${encoded}`],
    [retrySeriesPath, `/actions/retry/${encoded}`],
    [deliverDiscoveredPath, `/actions/deliver-discovered/${encoded}`],
  ])('%o percent-encodes the uid as one segment', (build, path) => {
    expect(build(uid)).toBe(path);
  });

  it("leaves the unreserved characters - _ . ! ~ * ' ( ) alone", () => {
    expect(seriesDetailPath("a-b_c.d!e~f*g'h(i)")).toBe("/series/a-b_c.d!e~f*g'h(i)");
  });
});

describe('diagnostics archive name', () => {
  it.each([
    ['22:30 at UTC-3 on 14 March is already 15 March in UTC', '2025-03-14T22:30:00-03:00', '2025-03-15'],
    ['01:00 at UTC+2 on 1 January is still 31 December in UTC', '2025-01-01T01:00:00+02:00', '2024-12-31'],
    ['noon UTC', '2025-07-04T12:00:00Z', '2025-07-04'],
  ])('%s', (_name, instant, date) => {
    expect(diagnosticsFileName(new Date(instant))).toBe(`velumo-diagnostics-${date}.zip`);
  });
});
