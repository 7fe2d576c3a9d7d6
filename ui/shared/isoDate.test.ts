import { describe, expect, it } from 'vitest';
import { parseIsoDate } from './isoDate';

describe('ISO 8601 dates', () => {
  it.each([
    ['2024-03-07T14:05:09Z', Date.UTC(2024, 2, 7, 14, 5, 9)],
    ['2024-03-07T14:05:09.5+02:00', Date.UTC(2024, 2, 7, 12, 5, 9, 500)],
    ['2024-03-07T14:05-0330', Date.UTC(2024, 2, 7, 17, 35)],
    ['2024-03-07T23:30:00-03', Date.UTC(2024, 2, 8, 2, 30)],
    // A date alone is midnight UTC, not local midnight.
    ['2024-03-07', Date.UTC(2024, 2, 7)],
    ['2024-02-29T00:00:00Z', Date.UTC(2024, 1, 29)],
  ])('%s names the instant %d', (text, epoch) => {
    expect(parseIsoDate(text)?.getTime()).toBe(epoch);
  });

  it('reads a date and time without a zone as local time', () => {
    expect(parseIsoDate('2024-03-07T14:05:09')?.getTime()).toBe(new Date(2024, 2, 7, 14, 5, 9).getTime());
  });

  it.each(['2023-02-29', '2024-13-01', '2024-03-07T14:05:09+25:00', '24-03-07', '2024-03-07T14'])(
    '%s is not a date',
    (text) => {
      expect(parseIsoDate(text)).toBeNull();
    },
  );
});
