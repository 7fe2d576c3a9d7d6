import { describe, expect, it } from 'vitest';
import { formatBytes, formatTimestamp, timestampFormat } from './format';

describe('formatBytes', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1280, '1.3 KB'],
    [1536, '1.5 KB'],
    [1048575, '1024.0 KB'],
    [1048576, '1.0 MB'],
    [5 * 1024 ** 3, '5120.0 MB'],
    // Half-way between two tenths rounds up in MB as well (1.25 MiB).
    [1310720, '1.3 MB'],
  ])('%d bytes → %s', (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });

  it.each([[null], [undefined], ['1024'], [NaN], [{}]])('%j is not a size: "-"', (value) => {
    expect(formatBytes(value)).toBe('-');
  });
});

describe('formatTimestamp', () => {
  const utcEn = timestampFormat('en-US', 'UTC');

  it.each([
    [undefined, '-'],
    [null, '-'],
    ['', '-'],
    [42, '-'],
    ['yesterday', 'yesterday'],
    ['2024-02-30T10:00:00Z', '2024-02-30T10:00:00Z'],
    ['2024-05-01T25:00:00Z', '2024-05-01T25:00:00Z'],
    ['Wed, 01 May 2024 12:00:00 GMT', 'Wed, 01 May 2024 12:00:00 GMT'],
    ['<b>2024</b>', '<b>2024</b>'],
  ])('%j shows as %j', (value, text) => {
    expect(formatTimestamp(value, utcEn)).toBe(text);
  });

  it('writes the instant in the given locale and time zone, with seconds', () => {
    const value = '2024-03-07T14:05:09.123456Z';
    expect(formatTimestamp(value, timestampFormat('en-US', 'America/Sao_Paulo'))).toBe('3/7/2024, 11:05:09 AM');
    expect(formatTimestamp(value, timestampFormat('pt-BR', 'America/Sao_Paulo'))).toBe('07/03/2024, 11:05:09');
    expect(formatTimestamp(value, timestampFormat('de-DE', 'Europe/Berlin'))).toBe('7.3.2024, 15:05:09');
  });
});
