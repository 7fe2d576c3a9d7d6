import { describe, expect, it } from 'vitest';
import { chooseInitialTheme, otherTheme } from './theme';

describe('initial theme', () => {
  it.each<[string | null, boolean, 'white' | 'g100']>([
    [null, true, 'g100'],
    [null, false, 'white'],
    ['g100', false, 'g100'],
    ['white', true, 'white'],
    // Anything else stored, also another design-system theme name, is ignored.
    ['g90', true, 'g100'],
    ['g10', false, 'white'],
    ['G100', false, 'white'],
    [' white', true, 'g100'],
    ['', false, 'white'],
  ])('stored %j, system dark %s gives %s', (stored, dark, expected) => {
    expect(chooseInitialTheme(stored, dark)).toBe(expected);
  });

  it('switching twice returns to the first theme', () => {
    expect(otherTheme('white')).toBe('g100');
    expect(otherTheme(otherTheme('white'))).toBe('white');
  });
});
