import { describe, expect, it } from 'vitest';
import { localDateTime } from './deviceFlow';

describe('expiry in local time', () => {
  it.each<[string, string, string]>([
    ['whole seconds, UTC', '2030-01-02T03:04:05Z', new Date(Date.UTC(2030, 0, 2, 3, 4, 5)).toLocaleString()],
    ['microseconds', '2030-01-02T03:04:05.987654Z', new Date(Date.UTC(2030, 0, 2, 3, 4, 5, 987)).toLocaleString()],
    ['an offset without a colon', '2030-01-02T03:04:05+0300', new Date(Date.UTC(2030, 0, 2, 0, 4, 5)).toLocaleString()],
    ['an offset with a colon', '2030-01-02T03:04:05-03:00', new Date(Date.UTC(2030, 0, 2, 6, 4, 5)).toLocaleString()],
    ['not a date-time', 'in eight hours', 'in eight hours'],
    ['an impossible date', '2030-13-45T99:00:00Z', '2030-13-45T99:00:00Z'],
  ])('%s', (_name, text, shown) => {
    expect(localDateTime(text)).toBe(shown);
  });
});
