import { Theme } from '@carbon/react';
import { useEffect } from 'react';
import { loadToken } from '../client/token';
import { AppHeader } from './AppHeader';
import { useRoutePath } from './hashRouter';
import { NavRail } from './NavRail';
import { pageFor } from './routes';
import { useThemeState } from './ThemeState';

function CurrentPage() {
  return pageFor(useRoutePath());
}

export function App() {
  const { theme } = useThemeState();

  // Nothing waits for the token: the sources start alongside, and requests
  // sent before it arrives simply go without it.
  useEffect(() => {
    void loadToken();
  }, []);

  return (
    <Theme theme={theme} className="app-theme">
      <div className="app-shell">
        <AppHeader />
        <div className="app-body">
          <NavRail />
          <main className="app-main">
            <CurrentPage />
          </main>
        </div>
      </div>
    </Theme>
  );
}
