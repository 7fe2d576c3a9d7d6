import { Fragment, StrictMode } from 'react';
import { App } from './App';
import { HashRouter } from '../shared/hashRouter';
import { ThemeStateProvider } from './ThemeState';

/**
 * The whole interface, outermost first: strict mode, theme state, fragment
 * router, the app. Tests may leave strict mode out to count requests as the
 * production build sends them.
 */
export function Root({ strict = true }: { strict?: boolean }) {
  const Mode = strict ? StrictMode : Fragment;
  return (
    <Mode>
      <ThemeStateProvider>
        <HashRouter>
          <App />
        </HashRouter>
      </ThemeStateProvider>
    </Mode>
  );
}
