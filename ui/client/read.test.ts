import { describe, expect, it } from 'vitest';
import { readBoolean, readDisplay, readList, readNumber, readObject, readText, sameReply } from './read';

// Replies of the wrong shape, as a page would read them: each reader gives
// its placeholder value and never throws.
const MALFORMED: [string, unknown][] = [
  ['null', null],
  ['undefined', undefined],
  ['an object where a list is expected', {}],
  ['a list where an object is expected', [1, 2]],
  ['a numeric text', '7'],
  ['NaN', Number.NaN],
  ['Infinity', Number.POSITIVE_INFINITY],
  ['a text "true"', 'true'],
  ['a function', () => 1],
];

describe('reply readers', () => {
  it.each(MALFORMED)('%s never throws', (_name, value) => {
    expect(() => [readText(value), readNumber(value), readBoolean(value), readList(value), readObject(value), readDisplay(value)]).not.toThrow();
  });

  it.each<[string, unknown, string | null, number | null, boolean, unknown[], object]>([
    // name, value, text, number, boolean, list, object
    ['null', null, null, null, false, [], {}],
    ['"total": "7"', '7', '7', null, false, [], {}],
    ['"items": {}', {}, null, null, false, [], {}],
    ['an array for an object', [{ a: 1 }], null, null, false, [{ a: 1 }], {}],
    ['a finite number', 12.5, null, 12.5, false, [], {}],
    ['NaN', Number.NaN, null, null, false, [], {}],
    ['true', true, null, null, true, [], {}],
    ['a text "true"', 'true', 'true', null, false, [], {}],
    ['an object', { a: 1 }, null, null, false, [], { a: 1 }],
  ])('%s', (_name, value, text, number, bool, list, object) => {
    expect(readText(value)).toBe(text);
    expect(readNumber(value)).toBe(number);
    expect(readBoolean(value)).toBe(bool);
    expect(readList(value)).toEqual(list);
    expect(readObject(value)).toEqual(object);
  });

  it('a missing boolean takes the caller\'s fallback; a wrong one too', () => {
    expect(readBoolean(undefined, true)).toBe(true);
    expect(readBoolean('false', true)).toBe(true);
    expect(readBoolean(false, true)).toBe(false);
  });

  it.each<[unknown, string | null]>([
    ['v2', 'v2'],
    [3, '3'],
    [Number.NaN, null],
    [{ major: 2 }, null],
    [null, null],
  ])('display text of %j is %j', (value, shown) => {
    expect(readDisplay(value)).toBe(shown);
  });

  it('reads nested members of a malformed reply down to the placeholder', () => {
    const reply: unknown = { items: {}, total: '7', by_state: null };
    const body = readObject(reply);
    expect(readList(body.items)).toEqual([]);
    expect(readNumber(body.total)).toBeNull();
    expect(Object.keys(readObject(body.by_state))).toEqual([]);
    expect(readText(readObject(readObject(null).cloud).api_base_url)).toBeNull();
  });
});

describe('sameReply', () => {
  const series = { items: [{ series_uid: '1.2', state: 'DELIVERED', instance_count: 120, patient_name: null }], total: 1 };
  it.each([
    ['an equal copy of a nested reply', series, structuredClone(series), true],
    ['the same members in another order', { a: 1, b: [2] }, { b: [2], a: 1 }, true],
    ['one changed leaf deep inside', series, { ...series, items: [{ ...series.items[0], state: 'UPLOAD_FAILED' }] }, false],
    ['a member more', { a: 1 }, { a: 1, b: undefined }, false],
    ['null against an empty object', null, {}, false],
    ['a list against an object with index keys', [1], { 0: 1 }, false],
    ['lists of different length', [1, 2], [1, 2, 3], false],
    ['a number against its text', 7, '7', false],
  ])('%s: %s', (_name, a, b, same) => {
    expect(sameReply(a, b)).toBe(same);
    expect(sameReply(b, a)).toBe(same);
  });

  it('compares replies nested 100 000 deep without overflowing the stack', () => {
    const nested = (leaf: unknown) => JSON.parse(`${'['.repeat(100_000)}${JSON.stringify(leaf)}${']'.repeat(100_000)}`) as unknown;
    expect(sameReply({ items: nested(1) }, { items: nested(1) })).toBe(true);
    expect(sameReply({ items: nested(1) }, { items: nested(2) })).toBe(false);
  });
});
