// @vitest-environment node
import { ESLint } from 'eslint';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const root = fileURLToPath(new URL('../..', import.meta.url));
const eslint = new ESLint({ cwd: root });

async function restrictedImports(file: string, code: string): Promise<number> {
  const [result] = await eslint.lintText(code, { filePath: `${root}/${file}` });
  return result!.messages.filter((m) => m.ruleId === 'no-restricted-imports').length;
}

const FEATURE_PAGE = "import { LogsPage } from '../support/LogsPage';";
const FRAME = "import { NavRail } from '../app/NavRail';";
const SHARED = "import { ActionError } from '../shared/ActionError';";
const DATA_AND_TEXTS = "import { readText } from '../client/read';\nimport { initI18n } from '../locales/i18n';";
const COMPONENT = "import { Button } from '@carbon/react';";
const TEST_KIT = "import { renderRoute } from '../test/renderRoute';";

describe('imports flow down the layers', () => {
  // [importing file, import, restricted imports expected]
  it.each([
    // The app knows every layer.
    ['ui/app/X.tsx', FEATURE_PAGE, 0],
    ['ui/app/X.tsx', SHARED, 0],
    ['ui/main.tsx', "import { Root } from './app/Root';", 0],
    // A feature uses the layers below it and its own folder, never another feature or the app.
    ['ui/monitoring/X.tsx', "import { AuthPage } from '../account/AuthPage';", 1],
    ['ui/account/X.tsx', "import { SeriesTable } from '../monitoring/SeriesTable';", 1],
    ['ui/configuration/X.tsx', FRAME, 1],
    ['ui/notifications/X.tsx', "import { seriesState } from '../monitoring/seriesState';", 1],
    ['ui/configuration/X.tsx', "import { SettingsSummaryPage } from './SettingsSummaryPage';", 0],
    ['ui/support/X.tsx', SHARED, 0],
    ['ui/account/X.tsx', DATA_AND_TEXTS, 0],
    ['ui/account/X.tsx', COMPONENT, 0],
    // A feature's tests keep the feature's rules, and may use the test kit.
    ['ui/support/X.test.tsx', FEATURE_PAGE.replace('support/LogsPage', 'account/AuthPage'), 1],
    ['ui/support/X.test.tsx', TEST_KIT, 0],
    // The shared layer knows neither the features nor the app.
    ['ui/shared/x.tsx', FEATURE_PAGE, 1],
    ['ui/shared/x.tsx', FRAME, 1],
    ['ui/shared/x.tsx', DATA_AND_TEXTS, 0],
    ['ui/shared/x.tsx', COMPONENT, 0],
    // The data layer and the texts know nothing above them and no component.
    ['ui/client/x.ts', COMPONENT, 1],
    ['ui/client/x.ts', "import { QRCodeSVG } from 'qrcode.react';", 1],
    ['ui/client/x.ts', "import { App } from '../app/App';", 1],
    ['ui/client/x.ts', SHARED, 1],
    ['ui/locales/x.ts', FEATURE_PAGE, 1],
    ['ui/client/x.ts', "import { initI18n } from '../locales/i18n';", 0],
    // Only tests use the test kit.
    ['ui/monitoring/X.tsx', TEST_KIT, 1],
    ['ui/app/X.tsx', TEST_KIT, 1],
    ['ui/configuration/X.tsx', "import { renderForm } from './formHarness';", 1],
    ['ui/configuration/X.test.tsx', "import { renderForm } from './formHarness';", 0],
  ])('%s: %s', async (file, code, expected) => {
    expect(await restrictedImports(file, `${code}\n`)).toBe(expected);
  }, 30_000);
});
