// Display of byte sizes and of the agent's timestamps, shared by the monitoring pages.
import { parseIsoDate } from '../shared/isoDate';

/** What a size or a time shows when the reply has none (or a value of the wrong type). */
export const NO_VALUE = '-';

const KIB = 1024;
const MIB = 1024 * 1024;

/**
 * 1023 → "1023 B", 1280 → "1.3 KB", 1048576 → "1.0 MB"; MB is the largest unit.
 * Always one decimal with a point, whatever the locale. The quotients are
 * exact binary fractions, so toFixed rounds a true half-way value up.
 */
export function formatBytes(bytes: unknown): string {
  if (typeof bytes !== 'number' || !Number.isFinite(bytes)) return NO_VALUE;
  if (bytes < KIB) return `${bytes} B`;
  if (bytes < MIB) return `${(bytes / KIB).toFixed(1)} KB`;
  return `${(bytes / MIB).toFixed(1)} MB`;
}

/**
 * A numeric date followed by the time with seconds, as `locale` writes them,
 * in `timeZone`. Without arguments: the operating system's locale and zone,
 * never the interface language.
 */
export function timestampFormat(locale?: string, timeZone?: string): Intl.DateTimeFormat {
  return new Intl.DateTimeFormat(locale, {
    year: 'numeric',
    month: 'numeric',
    day: 'numeric',
    hour: 'numeric',
    minute: '2-digit',
    second: '2-digit',
    timeZone,
  });
}

let systemFormat: Intl.DateTimeFormat | null = null;
// Polls bring the same timestamps again and again; each is formatted once.
const systemTexts = new Map<string, string>();
const SYSTEM_TEXTS_MAX = 2000;

/** "-" when absent or empty; the text unchanged when it is not an ISO 8601 date. */
export function formatTimestamp(value: unknown, format?: Intl.DateTimeFormat): string {
  if (typeof value !== 'string' || value === '') return NO_VALUE;
  if (format !== undefined) {
    const date = parseIsoDate(value);
    return date === null ? value : format.format(date);
  }
  let text = systemTexts.get(value);
  if (text === undefined) {
    const date = parseIsoDate(value);
    // One formatter for the page: building one costs far more than using it.
    text = date === null ? value : (systemFormat ??= timestampFormat()).format(date);
    if (systemTexts.size >= SYSTEM_TEXTS_MAX) systemTexts.clear();
    systemTexts.set(value, text);
  }
  return text;
}
