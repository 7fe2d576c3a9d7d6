// The build leaves out the design system's styles for features no page renders (see
// scripts/vite/unusedStyles.mjs). Every page, the series detail panel, the delivery dialog and
// the connection panel are opened here and none may carry a class of those families: a page
// that did would be drawn without its styles.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startAgent } from '../lib/agent.mjs';
import { launchBrowser, openPage } from '../lib/browser.mjs';
import { PAGE_URL, eventually } from '../lib/fixture.mjs';
import { serveDist } from '../lib/static-server.mjs';
import { UNUSED_STYLE_FAMILIES } from '../../scripts/vite/unusedStyles.mjs';

const ROUTES = ['/', '/discovered', '/configuration', '/auth', '/logs', '/diagnostics', '/settings'];

let server;
let agent;
before(async () => {
  server = await serveDist();
  agent = await startAgent({ port: 19400, scenario: 'busy' });
});
after(async () => {
  await agent?.dispose();
  await server?.close();
});

async function unstyledClasses(page, where) {
  const classes = await page.evaluate(() => [...new Set([...document.querySelectorAll('*')]
    .flatMap((element) => [...element.classList]))]);
  return classes.filter((c) => UNUSED_STYLE_FAMILIES.some((family) => family.test(`.${c}`))).map((c) => `${where}: ${c}`);
}

describe('styles left out of the build', () => {
  it('no page, panel or dialog uses a class whose styles the build drops', async () => {
    const browser = await launchBrowser();
    try {
      const page = await openPage(browser.context, PAGE_URL, { token: agent.token });
      const found = [];
      for (const route of ROUTES) {
        await page.goto(`${PAGE_URL}#${route}`);
        await eventually(async () => (await page.locator('header .cds--tag--green').count()) > 0, { what: 'connected' });
        await page.waitForLoadState('networkidle');
        found.push(...(await unstyledClasses(page, route)));
        if (route === '/configuration') {
          for (const tab of await page.getByRole('tab').all()) {
            await tab.click();
            found.push(...(await unstyledClasses(page, `${route} ${await tab.textContent()}`)));
          }
        }
      }
      await page.goto(`${PAGE_URL}#/`);
      await page.locator('.series-open').first().click();
      await page.locator('.detail-panel').waitFor();
      found.push(...(await unstyledClasses(page, 'series detail')));

      await page.goto(`${PAGE_URL}#/discovered`);
      await page.locator('.discovered-deliver:not([disabled])').first().click();
      await page.locator('.cds--modal.is-visible').waitFor();
      found.push(...(await unstyledClasses(page, 'delivery dialog')));
      await page.keyboard.press('Escape');

      await browser.context.route(/^http:\/\/127\.0\.0\.1:194\d\d\//, (route) => route.abort('connectionrefused'));
      await page.locator('.connection-tag').click({ timeout: 30000 });
      await page.locator('.connection-panel').waitFor();
      found.push(...(await unstyledClasses(page, 'connection panel')));
      assert.deepEqual(found, []);
    } finally {
      await browser.close();
    }
  });
});
