import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';

// Imports flow one way, down the layers of ui/:
//   app/                         the frame: routes, header, rail, providers; knows every feature
//   monitoring/ configuration/   the features; never import each other or the app
//   account/ support/
//   notifications/
//   shared/                      what features share (notices, router helpers, links, dates, keys)
//   client/ locales/             the data layer and the texts; no components at all
// No barrel files: every import names the module it uses.
const FEATURES = ['monitoring', 'configuration', 'account', 'support', 'notifications'];
const COMPONENT_PACKAGES = ['@carbon/react', '@carbon/icons-react', 'qrcode.react'];

function folderImports(folders) {
  return folders.flatMap((f) => [`../${f}/*`, `../../${f}/*`, `ui/${f}/*`]);
}

function restrictImports(files, groups, ignores = []) {
  return {
    files,
    ignores,
    rules: {
      'no-restricted-imports': ['error', { patterns: groups.map(([group, message]) => ({ group, message })) }],
    },
  };
}

/** What a folder's modules may not import, as [patterns, message] pairs. */
function layerGroups(folder) {
  if (FEATURES.includes(folder)) {
    return [
      [
        folderImports(FEATURES.filter((f) => f !== folder)),
        'A feature never imports another feature; what both need belongs in ui/shared or ui/client.',
      ],
      [folderImports(['app']), 'Only ui/app knows the frame; a feature never imports it.'],
    ];
  }
  if (folder === 'shared') {
    return [[folderImports([...FEATURES, 'app']), 'ui/shared sits below the features and the app and imports neither.']];
  }
  if (folder === 'client' || folder === 'locales') {
    return [
      [
        [...folderImports([...FEATURES, 'app', 'shared']), ...COMPONENT_PACKAGES],
        `ui/${folder} is the bottom layer: it knows no feature, no shared component and no component package.`,
      ],
    ];
  }
  return [];
}

// The test kit and the forms' harness are for tests: the page never ships them.
const TEST_KIT = [[...folderImports(['test']), './formHarness'], 'Only tests import the test kit.'];
const TEST_FILES = ['ui/**/*.test.{ts,tsx}', 'ui/**/formHarness.tsx'];

// One entry per file set: a later entry for the same rule would replace an earlier one, not add to it.
const layerRules = [
  restrictImports(['ui/*.{ts,tsx}'], [TEST_KIT]),
  ...['app', 'shared', 'client', 'locales', ...FEATURES].flatMap((folder) => {
    const files = [`ui/${folder}/**/*.{ts,tsx}`];
    const code = restrictImports(files, [...layerGroups(folder), TEST_KIT], TEST_FILES);
    // The tests of a feature or of the shared layer keep its layer's rules; the others may reach for anything.
    if (!FEATURES.includes(folder) && folder !== 'shared') return [code];
    const tests = TEST_FILES.map((f) => f.replace('ui/**', `ui/${folder}/**`));
    return [code, restrictImports(tests, layerGroups(folder))];
  }),
];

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
  ...layerRules,
  {
    files: ['e2e/**/*.{js,mjs,ts}', 'bench/**/*.{js,mjs,ts}', 'scripts/**/*.{js,mjs}', '*.{js,ts}'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
);
