import { createRoot } from 'react-dom/client';
import './styles.scss';
import { initI18n } from './locales/i18n';
import { Root } from './app/Root';

// Texts must be in place before the first frame: the localisation is set up synchronously.
initI18n();

const rootElement = document.getElementById('root');
if (!rootElement) throw new Error('The page document has no #root element');

createRoot(rootElement).render(<Root />);
