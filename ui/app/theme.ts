// The two design-system themes the interface uses, and how the first one is chosen.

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

// Storage and media queries can be missing or throw (storage disabled, old
// engines); the interface then simply starts light and does not remember.
function readStoredTheme(): string | null {
  try {
    return window.localStorage.getItem(THEME_STORAGE_KEY);
  } catch {
    return null;
  }
}

function systemPrefersDark(): boolean {
  try {
    return window.matchMedia?.(DARK_SCHEME_QUERY).matches ?? false;
  } catch {
    return false;
  }
}

export function initialThemeFromEnvironment(): ThemeName {
  return chooseInitialTheme(readStoredTheme(), systemPrefersDark());
}

export function storeTheme(theme: ThemeName): void {
  try {
    window.localStorage.setItem(THEME_STORAGE_KEY, theme);
  } catch {
    // Not remembered; the switch itself still applies.
  }
}
