import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';

// Imports flow one way. Pages use the data layer, the texts and the shell's
// page helpers, never another page; the data layer and the texts know no page
// and no component; only the shell knows every page (through the route table).
const PAGE_FOLDERS = ['monitoring', 'configuration', 'account', 'support'];
const SHELL_PAGE_HELPERS = ['ActionError', 'hashRouter', 'externalLinks', 'ThemeState'];

function folderImports(folders) {
  return folders.flatMap((f) => [`../${f}/*`, `../../${f}/*`, `ui/${f}/*`]);
}

const pageRules = PAGE_FOLDERS.map((folder) => ({
  files: [`ui/${folder}/**/*.{ts,tsx}`],
  rules: {
    'no-restricted-imports': [
      'error',
      {
        patterns: [
          {
            group: folderImports(PAGE_FOLDERS.filter((f) => f !== folder)),
            message: 'A page never imports another page\'s folder; shared logic belongs in ui/client.',
          },
          {
            group: ['../shell/*', ...SHELL_PAGE_HELPERS.map((h) => `!../shell/${h}`)],
            message: `Pages use only the shell's page helpers: ${SHELL_PAGE_HELPERS.join(', ')}.`,
          },
        ],
      },
    ],
  },
}));

const layerRules = ['client', 'locales'].map((folder) => ({
  files: [`ui/${folder}/**/*.{ts,tsx}`],
  ignores: ['ui/**/*.test.{ts,tsx}'],
  rules: {
    'no-restricted-imports': [
      'error',
      {
        patterns: [
          {
            group: [...folderImports([...PAGE_FOLDERS, 'shell']), '@carbon/react', '@carbon/icons-react', 'qrcode.react'],
            message: `ui/${folder} knows no page and no component.`,
          },
        ],
      },
    ],
  },
}));

export default tseslint.config(
  { ignores: ['dist/**', 'build/**', 'build-*/**', 'node_modules/**', 'e2e/fixture-dist/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['ui/**/*.{ts,tsx}'],
    languageOptions: { globals: globals.browser },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
    },
  },
  ...pageRules,
  ...layerRules,
  {
    files: ['e2e/**/*.{js,mjs,ts}', 'bench/**/*.{js,mjs,ts}', 'scripts/**/*.{js,mjs}', '*.{js,ts}'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
);
