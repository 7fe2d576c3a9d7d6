import '@testing-library/jest-dom/vitest';
import { initI18n } from '../locales/i18n';

// Components look up their texts through react-i18next, as on the page.
initI18n();
