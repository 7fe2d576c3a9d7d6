// The two design-system themes the interface uses, and how the first one is chosen.
import { readLocalSetting, storeLocalSetting } from '../shared/localSetting';

export type ThemeName = 'white' | 'g100';

export const THEME_STORAGE_KEY = 'velumo-theme';
export const DARK_SCHEME_QUERY = '(prefers-color-scheme: dark)';

function isThemeName(value: unknown): value is ThemeName {
  return value === 'white' || value === 'g100';
}

/** A stored choice wins; anything else stored is ignored in favour of the system's preference. */
export function chooseInitialTheme(stored: string | null, systemPrefersDark: boolean): ThemeName {
  if (isThemeName(stored)) return stored;
  return systemPrefersDark ? 'g100' : 'white';
}

export function otherTheme(theme: ThemeName): ThemeName {
  return theme === 'white' ? 'g100' : 'white';
}

// Media queries can be missing or throw (old engines), as storage can; the
// interface then simply starts light and does not remember.
function systemPrefersDark(): boolean {
  try {
    return window.matchMedia?.(DARK_SCHEME_QUERY).matches ?? false;
  } catch {
    return false;
  }
}

export function initialThemeFromEnvironment(): ThemeName {
  return chooseInitialTheme(readLocalSetting(THEME_STORAGE_KEY), systemPrefersDark());
}

export function storeTheme(theme: ThemeName): void {
  storeLocalSetting(THEME_STORAGE_KEY, theme);
}
