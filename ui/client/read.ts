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
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) {
    // NaN never comes out of JSON; any other unequal pair of plain values differs.
    return false;
  }
  if (Array.isArray(a) || Array.isArray(b)) {
    return Array.isArray(a) && Array.isArray(b) && a.length === b.length && a.every((v, i) => sameReply(v, b[i]));
  }
  const ka = Object.keys(a);
  const kb = Object.keys(b);
  return (
    ka.length === kb.length &&
    ka.every((k) => Object.hasOwn(b, k) && sameReply((a as Reply)[k], (b as Reply)[k]))
  );
}
