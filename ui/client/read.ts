// Readers for the agent's replies. A reply is outside input: every page reads
// it through these, so a member of the wrong type becomes the page's
// placeholder instead of a crash or an object put on screen.

export type Reply = Record<string, unknown>;

/** A text, or null for anything else (numbers included: a page decides how to show them). */
export function readText(value: unknown): string | null {
  return typeof value === 'string' ? value : null;
}

/** A finite number, or null (NaN, Infinity, numeric texts and everything else). */
export function readNumber(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

/** A boolean, or `fallback` when the value is not one ("true" is not true). */
export function readBoolean(value: unknown, fallback = false): boolean {
  return typeof value === 'boolean' ? value : fallback;
}

/** A list; anything that is not an array reads as an empty list. */
export function readList(value: unknown): readonly unknown[] {
  return Array.isArray(value) ? value : [];
}

/** A plain object; null, arrays and every other value read as an empty object. */
export function readObject(value: unknown): Reply {
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Reply) : {};
}

/** True for a plain object (not null, not an array). */
export function isObject(value: unknown): value is Reply {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** A text or a number as display text; null for everything else. */
export function readDisplay(value: unknown): string | null {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return null;
}

/**
 * Whether two parsed replies hold the same values: a poll whose reply equals
 * the last one then changes nothing on the page, not even a render.
 */
export function sameReply(a: unknown, b: unknown): boolean {
  // Walked with a list of its own, not by recursion: a reply nested thousands deep must not
  // overflow the stack inside a state update.
  const pending: [unknown, unknown][] = [[a, b]];
  while (pending.length > 0) {
    const [x, y] = pending.pop()!;
    if (x === y) continue;
    // NaN never comes out of JSON; any other unequal pair of plain values differs.
    if (typeof x !== 'object' || typeof y !== 'object' || x === null || y === null) return false;
    if (Array.isArray(x) || Array.isArray(y)) {
      if (!Array.isArray(x) || !Array.isArray(y) || x.length !== y.length) return false;
      for (let i = 0; i < x.length; i += 1) pending.push([x[i], y[i]]);
      continue;
    }
    const keys = Object.keys(x);
    if (keys.length !== Object.keys(y).length) return false;
    for (const key of keys) {
      if (!Object.hasOwn(y, key)) return false;
      pending.push([(x as Reply)[key], (y as Reply)[key]]);
    }
  }
  return true;
}
