import { Theme } from '@carbon/react';
import { useEffect } from 'react';
import { loadToken } from '../client/token';
import { AppHeader } from './AppHeader';
import { useRoutePath, useRouteVisit } from '../shared/hashRouter';
import { NavRail } from './NavRail';
import { PageErrorBoundary } from './PageErrorBoundary';
import { pageFor } from './routes';
import { useThemeState } from './ThemeState';

function CurrentPage() {
  const path = useRoutePath();
  const visit = useRouteVisit();
  return <PageErrorBoundary resetKey={`${path}#${visit}`}>{pageFor(path)}</PageErrorBoundary>;
}

export function App() {
  const { theme } = useThemeState();

  // The first request starts the token load too; this only makes sure it is
  // asked for once the page is up, even before any request.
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
