import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles.scss';

const rootElement = document.getElementById('root');
if (!rootElement) throw new Error('The page document has no #root element');

createRoot(rootElement).render(
  <StrictMode>
    <div className="app-shell" />
  </StrictMode>,
);
