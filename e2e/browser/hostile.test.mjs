// Every route against a hostile agent, one fault at a time and all of them mixed: no page
// crashes (the error boundary never shows, nothing is thrown out of the page), the header and
// the rail stay, the page shows its placeholders or its error; and once the agent behaves
// again every page recovers without a reload.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { startAgent } from '../lib/agent.mjs';
import { openPage } from '../lib/browser.mjs';
import { PAGE_URL, eventually, headerTags, usePageAndBrowser } from '../lib/fixture.mjs';

const env = usePageAndBrowser();

const ROUTES = ['/', '/discovered', '/configuration', '/auth', '/logs', '/diagnostics', '/settings'];
const FAULTS = ['huge', 'many', 'slow', 'endless', 'bad_utf8', 'deep', 'wrong_types', 'mix'];
// Long enough for each page's first requests to be answered (or spoilt) and drawn.
const SETTLE_MS = 2500;

const setHostile = (agent, fault) =>
  agent.call('/sim/hostile', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ fault }),
  });

/** What a route shows: the shell's parts, the page's own block and its error texts. */
async function shown(page) {
  return page.evaluate(() => {
    const main = document.querySelector('main');
    const content = main?.querySelector('.page-content');
    return {
      header: document.querySelector('header') !== null,
      rail: document.querySelector('nav[aria-label="Side navigation"]') !== null,
      content: content != null && (content.textContent ?? '').trim().length > 0,
      errors: main ? main.querySelectorAll('.error-text, .cds--inline-notification--error').length : 0,
    };
  });
}

describe('a hostile agent', () => {
  it('crashes no page under any fault, and every page recovers once it behaves', async () => {
    const agent = await startAgent({ port: 19400, scenario: 'demo' });
    const page = await openPage(env.browser.context, PAGE_URL, { token: agent.token });
    const failures = [];
    page.on('pageerror', (error) => failures.push(`uncaught: ${error.message}`.slice(0, 300)));
    page.on('crash', () => failures.push('the page crashed'));
    page.on('console', (message) => {
      // The error boundary reports every page it replaced.
      if (message.type() === 'error' && message.text().includes('A page failed to render')) {
        failures.push(`error boundary on #${new URL(page.url()).hash.slice(1)}: ${message.text()}`.slice(0, 300));
      }
    });
    try {
      await eventually(async () => (await headerTags(page))[0]?.colour === 'green', { what: 'connected' });

      for (const fault of FAULTS) {
        await setHostile(agent, fault);
        for (const route of ROUTES) {
          await page.evaluate((hash) => {
            window.location.hash = hash;
          }, route);
          await page.waitForTimeout(SETTLE_MS);
          const state = await shown(page);
          const where = `${fault} on #${route}`;
          assert.ok(state.header, `${where}: the header is gone`);
          assert.ok(state.rail, `${where}: the rail is gone`);
          assert.ok(state.content, `${where}: the page is blank`);
        }
        assert.deepEqual(failures, [], `under ${fault}`);
      }

      await setHostile(agent, null);
      // A long tag text also comes in the tooltip Carbon adds, hence the start only.
      await eventually(async () => (await headerTags(page))[0]?.text.startsWith('Connected v2.4.0-sim'), {
        what: 'the header connected again',
        timeout: 30000,
      });
      for (const route of ROUTES) {
        await page.evaluate((hash) => {
          window.location.hash = hash;
        }, route);
        await eventually(
          async () => {
            const state = await shown(page);
            return state.content && state.errors === 0;
          },
          { what: `#${route} without errors after the agent behaves again`, timeout: 30000 },
        );
      }
      // The dashboard has its data back: the series of the demo world are listed.
      await page.evaluate(() => {
        window.location.hash = '/';
      });
      await eventually(async () => (await page.locator('main tbody tr').count()) > 0, { what: 'series rows' });
      assert.deepEqual(failures, []);
    } finally {
      await page.close();
      await agent.dispose();
    }
  });
});
