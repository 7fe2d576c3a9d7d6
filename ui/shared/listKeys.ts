// Keys for the rows of a list reply. An entry mostly carries an identity of its
// own, but the agent may leave it out or repeat it, and every row needs a key
// no other row of the list has.

/** An entry's `id` as its identity when it is a text or a finite number; null otherwise. */
export function idKey(id: unknown): string | null {
  return typeof id === 'string' || (typeof id === 'number' && Number.isFinite(id)) ? `id:${id}` : null;
}

/**
 * One key per entry, in order and all different: the entry's identity, or
 * "#<position>" without one; a key already taken gets "#<position>" added
 * until it is free.
 */
export function uniqueKeys(identities: readonly (string | null)[]): string[] {
  const taken = new Set<string>();
  return identities.map((identity, position) => {
    let key = identity ?? `#${position}`;
    while (taken.has(key)) key = `${key}#${position}`;
    taken.add(key);
    return key;
  });
}
