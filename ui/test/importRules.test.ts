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

describe('one-way imports', () => {
  it.each([
    ['a page imports another page', 'ui/monitoring/X.tsx', "import { AuthPage } from '../account/AuthPage';", 1],
    ['a page imports the shell\'s frame', 'ui/support/X.tsx', "import { NavRail } from '../shell/NavRail';", 1],
    ['a page imports a page helper', 'ui/support/X.tsx', "import { ActionError } from '../shell/ActionError';", 0],
    ['a page imports the data layer and texts', 'ui/account/X.tsx', "import { readText } from '../client/read';\nimport { initI18n } from '../locales/i18n';", 0],
    ['a page imports its own folder', 'ui/configuration/X.tsx', "import { SettingsSummaryPage } from './SettingsSummaryPage';", 0],
    ['the data layer imports a component', 'ui/client/x.ts', "import { Button } from '@carbon/react';", 1],
    ['the data layer imports the shell', 'ui/client/x.ts', "import { App } from '../shell/App';", 1],
    ['the texts import a page', 'ui/locales/x.ts', "import { LogsPage } from '../support/LogsPage';", 1],
    ['the shell imports every page', 'ui/shell/x.tsx', "import { LogsPage } from '../support/LogsPage';", 0],
  ])('%s', async (_name, file, code, expected) => {
    expect(await restrictedImports(file, `${code}\n`)).toBe(expected);
  }, 30_000);
});
