import { describe, expect, it } from 'vitest';
import { idKey, uniqueKeys } from './listKeys';

describe('row keys', () => {
  it.each<[string, (string | null)[], string[]]>([
    ['own identities', ['a', 'b'], ['a', 'b']],
    ['none: positions', [null, null], ['#0', '#1']],
    ['a repeat gets its position', ['a', 'b', 'a'], ['a', 'b', 'a#2']],
    ['a position key already taken by an identity', ['#1', null], ['#1', '#1#1']],
    // The repeat's first choice is another entry's identity: it keeps looking.
    ['a repeat whose suffixed key is taken', ['a#2', 'a', 'a'], ['a#2', 'a', 'a#2#2']],
  ])('%s', (_name, identities, keys) => {
    expect(uniqueKeys(identities)).toEqual(keys);
    expect(new Set(keys).size).toBe(keys.length);
  });

  it.each<[unknown, string | null]>([
    ['7', 'id:7'],
    [7, 'id:7'],
    ['', 'id:'],
    [Number.NaN, null],
    [null, null],
    [{ id: 1 }, null],
  ])('id %j reads as %j', (id, key) => {
    expect(idKey(id)).toBe(key);
  });
});
