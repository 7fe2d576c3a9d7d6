import { StrictMode } from 'react';
import { App } from './App';
import { HashRouter } from './hashRouter';
import { ThemeStateProvider } from './ThemeState';

/** The whole interface, outermost first: strict mode, theme state, fragment router, the app. */
export function Root() {
  return (
    <StrictMode>
      <ThemeStateProvider>
        <HashRouter>
          <App />
        </HashRouter>
      </ThemeStateProvider>
    </StrictMode>
  );
}
