import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from 'react';
import { initialThemeFromEnvironment, otherTheme, storeTheme, type ThemeName } from './theme';

export interface ThemeState {
  theme: ThemeName;
  isDark: boolean;
  toggle: () => void;
}

// What a component outside the provider sees.
const ThemeStateContext = createContext<ThemeState>({ theme: 'white', isDark: false, toggle: () => {} });

export function ThemeStateProvider({ children }: { children: ReactNode }) {
  // Chosen once: a later change of the system setting is not followed.
  const [theme, setTheme] = useState<ThemeName>(initialThemeFromEnvironment);

  const toggle = useCallback(() => {
    const next = otherTheme(theme);
    storeTheme(next);
    setTheme(next);
  }, [theme]);

  const value = useMemo(() => ({ theme, isDark: theme === 'g100', toggle }), [theme, toggle]);
  return <ThemeStateContext.Provider value={value}>{children}</ThemeStateContext.Provider>;
}

export function useThemeState(): ThemeState {
  return useContext(ThemeStateContext);
}
