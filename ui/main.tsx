import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles.scss';
import { initI18n } from './locales/i18n';
import { App } from './shell/App';
import { HashRouter } from './shell/hashRouter';
import { ThemeStateProvider } from './shell/ThemeState';

// Texts must be in place before the first frame: the localisation is set up synchronously.
initI18n();

const rootElement = document.getElementById('root');
if (!rootElement) throw new Error('The page document has no #root element');

createRoot(rootElement).render(
  <StrictMode>
    <ThemeStateProvider>
      <HashRouter>
        <App />
      </HashRouter>
    </ThemeStateProvider>
  </StrictMode>,
);
