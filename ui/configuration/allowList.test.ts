import { describe, expect, it } from 'vitest';
import { joinAllowList, parseAllowList } from './allowList';

describe('allow-list text', () => {
  it.each<[string, string[]]>([
    ['CT_SIM01, MR_PLAN,', ['CT_SIM01', 'MR_PLAN']],
    [' , ,, ', []],
    ['', []],
    ['A,,A', ['A', 'A']],
    ['  10.0.0.1  ,10.0.0.2', ['10.0.0.1', '10.0.0.2']],
  ])('%j stands for %j', (text, entries) => {
    expect(parseAllowList(text)).toStrictEqual(entries);
  });

  it('is shown joined with a comma and a space', () => {
    expect(joinAllowList(['A', 'B'])).toBe('A, B');
  });
});
