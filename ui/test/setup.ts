import '@testing-library/jest-dom/vitest';
import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';
import { initI18n } from '../locales/i18n';

// Components look up their texts through react-i18next, as on the page.
initI18n();

// Vitest globals are off, so Testing Library cannot register its own unmount hook.
afterEach(cleanup);
