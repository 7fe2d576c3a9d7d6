// The log tail as the logs page shows it: the reply's entries read as text,
// filtered by exact level, with shortened timestamps.
import { readDisplay, readList, readObject } from '../client/read';

/** The filter's items in their order; "ALL" is the only one that is not a level. */
export const LEVEL_FILTERS = ['ALL', 'ERROR', 'WARN', 'INFO', 'DEBUG', 'TRACE'] as const;
export type LevelFilter = (typeof LEVEL_FILTERS)[number];

// A Map, so that a level text such as "constructor" finds nothing inherited.
const LEVEL_COLOURS: ReadonlyMap<string, 'red' | 'warm-gray' | 'blue'> = new Map([
  ['ERROR', 'red'],
  ['WARN', 'warm-gray'],
  ['INFO', 'blue'],
]);

/** The tag colour of a level; DEBUG, TRACE and any other text are cool gray. */
export function levelColour(level: string): 'red' | 'warm-gray' | 'blue' | 'cool-gray' {
  return LEVEL_COLOURS.get(level) ?? 'cool-gray';
}

export interface LogEntry {
  timestamp: string | null;
  level: string;
  target: string;
  message: string;
}

/** The entries of a `/logs/tail` reply; a missing or malformed list reads as empty. */
export function readLogEntries(reply: unknown): LogEntry[] {
  return readList(readObject(reply).entries).map((item) => {
    const entry = readObject(item);
    return {
      timestamp: readDisplay(entry.timestamp),
      level: readDisplay(entry.level) ?? '',
      target: readDisplay(entry.target) ?? '',
      message: readDisplay(entry.message) ?? '',
    };
  });
}

/** Exact, case-sensitive match: "WARN" shows WARN lines only, never "warn" or ERROR. */
export function filterEntries(entries: readonly LogEntry[], level: LevelFilter): readonly LogEntry[] {
  return level === 'ALL' ? entries : entries.filter((entry) => entry.level === level);
}

/**
 * "2024-05-01T12:34:56.789123Z" shows as "2024-05-01 12:34:56.789"; a shorter
 * one keeps its tail ("...56Z"); an entry without a timestamp shows "-".
 */
export function shortTimestamp(timestamp: string | null): string {
  if (timestamp === null || timestamp === '') return '-';
  return timestamp.replace('T', ' ').slice(0, 23);
}
