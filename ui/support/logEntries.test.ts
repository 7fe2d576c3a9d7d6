import { describe, expect, it } from 'vitest';
import { filterEntries, levelColour, readLogEntries, shortTimestamp } from './logEntries';

describe('log timestamps', () => {
  it.each<[string, string | null, string]>([
    ['microseconds cut to milliseconds', '2024-05-01T12:34:56.789123Z', '2024-05-01 12:34:56.789'],
    ['whole seconds keep their zone', '2024-05-01T12:34:56Z', '2024-05-01 12:34:56Z'],
    ['only the first T is replaced', '2024-05-01T12:34:56 TZ', '2024-05-01 12:34:56 TZ'],
    ['an offset is cut with the rest', '2024-05-01T12:34:56.1+03:00', '2024-05-01 12:34:56.1+0'],
    ['no timestamp', null, '-'],
    ['an empty timestamp', '', '-'],
  ])('%s', (_name, timestamp, shown) => {
    expect(shortTimestamp(timestamp)).toBe(shown);
  });
});

describe('levels', () => {
  it.each([
    ['ERROR', 'red'],
    ['WARN', 'warm-gray'],
    ['INFO', 'blue'],
    ['DEBUG', 'cool-gray'],
    ['TRACE', 'cool-gray'],
    ['warn', 'cool-gray'],
    ['WARNING', 'cool-gray'],
    ['constructor', 'cool-gray'],
  ])('%s is %s', (level, colour) => {
    expect(levelColour(level)).toBe(colour);
  });

  it('the filter matches the level exactly, not as a threshold', () => {
    const entries = readLogEntries({
      entries: ['ERROR', 'WARN', 'warn', 'WARNING', 'INFO'].map((level) => ({ level, message: level })),
    });
    expect(filterEntries(entries, 'WARN').map((e) => e.message)).toEqual(['WARN']);
    expect(filterEntries(entries, 'ALL')).toHaveLength(5);
    expect(filterEntries(entries, 'TRACE')).toEqual([]);
  });
});

describe('reading the tail', () => {
  it.each<[string, unknown, unknown[]]>([
    ['no reply yet', null, []],
    ['entries absent', {}, []],
    ['entries null', { entries: null }, []],
    ['entries not a list', { entries: { level: 'INFO' } }, []],
    [
      'members of the wrong type become blanks',
      { entries: [7, { timestamp: 5, level: null, target: ['x'], message: { text: 'm' } }] },
      [
        { timestamp: null, level: '', target: '', message: '' },
        { timestamp: '5', level: '', target: '', message: '' },
      ],
    ],
  ])('%s', (_name, reply, entries) => {
    expect(readLogEntries(reply)).toEqual(entries);
  });
});
