// Every route in both themes, against the demo agent: no serious or critical WCAG 2.1 AA violation.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startAgent } from '../lib/agent.mjs';
import { launchBrowser, openPage } from '../lib/browser.mjs';
import { seriousViolations } from '../lib/axe.mjs';
import { PAGE_URL, eventually } from '../lib/fixture.mjs';
import { serveDist } from '../lib/static-server.mjs';

const ROUTES = ['/', '/discovered', '/configuration', '/auth', '/logs', '/diagnostics', '/settings'];

let server;
let agent;
before(async () => {
  server = await serveDist();
  agent = await startAgent({ port: 19400, scenario: 'demo' });
});
after(async () => {
  await agent?.dispose();
  await server?.close();
});

for (const colorScheme of ['light', 'dark']) {
  describe(`${colorScheme} theme`, () => {
    it('every route passes axe with the rail collapsed and widened', async () => {
      const browser = await launchBrowser({ colorScheme });
      try {
        const page = await openPage(browser.context, PAGE_URL, { token: agent.token });
        const problems = [];
        for (const route of ROUTES) {
          await page.goto(`${PAGE_URL}#${route}`);
          // The page has its data (or its error) once the connection tag is green and requests settled.
          await eventually(async () => (await page.locator('header .cds--tag--green').count()) > 0, { what: 'connected' });
          await page.waitForLoadState('networkidle');
          await page.waitForTimeout(300);
          for (const line of await seriousViolations(page)) problems.push(`${route}: ${line}`);
        }
        // The widened rail, once: its labels are on screen then.
        await page.locator('nav[aria-label="Side navigation"]').hover();
        await page.waitForTimeout(400);
        for (const line of await seriousViolations(page)) problems.push(`rail widened: ${line}`);
        assert.deepEqual(problems, []);
      } finally {
        await browser.close();
      }
    });

    it('the connection panel passes axe, opened from the keyboard, for an agent gone and a token refused', async () => {
      const browser = await launchBrowser({ colorScheme });
      try {
        const problems = [];
        const cases = [
          { name: 'agent gone', token: agent.token, tag: 'Desconectado', cut: true },
          { name: 'token refused', token: 'e'.repeat(64), tag: 'Desconectado: token recusado', cut: false },
        ];
        for (const c of cases) {
          // The agent out of reach for this browser alone: its requests fail as at a closed port.
          const agentPorts = /^http:\/\/127\.0\.0\.1:194\d\d\//;
          if (c.cut) await browser.context.route(agentPorts, (route) => route.abort('connectionrefused'));
          const shown = await openPage(browser.context, PAGE_URL, { token: c.token });
          const tag = shown.getByRole('button', { name: c.tag, exact: true });
          await tag.waitFor({ timeout: 20_000 });
          await tag.focus();
          await shown.keyboard.press('Enter');
          await shown.getByRole('region', { name: 'Por que o serviço não está conectado' }).waitFor();
          await shown.waitForTimeout(300);
          for (const line of await seriousViolations(shown)) problems.push(`${c.name}: ${line}`);
          await shown.close();
          if (c.cut) await browser.context.unroute(agentPorts);
        }
        assert.deepEqual(problems, []);
      } finally {
        await browser.close();
      }
    });
  });
}
