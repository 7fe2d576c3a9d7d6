// The application shell against the substitute agent: tags, navigation, external links, texts.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startAgent } from '../lib/agent.mjs';
import { openPage, openPageReadingTokenFile } from '../lib/browser.mjs';
import { PAGE_URL, eventually, headerTags, usePageAndBrowser } from '../lib/fixture.mjs';

const env = usePageAndBrowser();

async function setApiBase(agent, value) {
  const config = await agent.call('/config');
  config.cloud.api_base_url = value;
  await agent.call('/config', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(config),
  });
}

const tagsAre = (page, expected) =>
  eventually(
    async () => {
      const tags = await headerTags(page);
      return JSON.stringify(tags) === JSON.stringify(expected) ? tags : false;
    },
    { what: `tags ${JSON.stringify(expected)}`, timeout: 25000 },
  );

describe('header tags', () => {
  it('follow the agent: version, sign-in state, the agent stopping and coming back', async () => {
    // One folder for both runs of the agent: the second writes its fresh token where the first did.
    const workDir = await mkdtemp(path.join(tmpdir(), 'velumo-shell-'));
    const agent = await startAgent({ port: 19400, dataDir: workDir });
    try {
      await agent.call('/sim/version', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ version: '3.1.4' }) });
      const page = await openPageReadingTokenFile(env.browser.context, PAGE_URL, agent.tokenFile);
      await tagsAre(page, [
        { colour: 'green', text: 'Connected v3.1.4' },
        { colour: 'warm-gray', text: 'Não Autenticado' },
      ]);

      // No version in /health: a question mark stands in for it.
      await agent.call('/sim/version', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ version: null }) });
      await tagsAre(page, [
        { colour: 'green', text: 'Connected v?' },
        { colour: 'warm-gray', text: 'Não Autenticado' },
      ]);

      const signIn = (body) =>
        agent.call('/sim/auth', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
      await signIn({ authenticated: true, email: 'ana.souza@hospital.example' });
      await tagsAre(page, [
        { colour: 'green', text: 'Connected v?' },
        { colour: 'blue', text: 'ana.souza@hospital.example' },
      ]);
      await signIn({ authenticated: true, email: null });
      await tagsAre(page, [
        { colour: 'green', text: 'Connected v?' },
        { colour: 'blue', text: 'Autenticado' },
      ]);

      // The agent goes away: red within a poll period, the account tag keeps its last state.
      await agent.stop();
      await tagsAre(page, [
        { colour: 'red', text: 'Desconectado' },
        { colour: 'blue', text: 'Autenticado' },
      ]);

      // It comes back on the same port with a fresh token: found again, and the new token read,
      // without a reload.
      const again = await startAgent({ port: 19400, dataDir: workDir });
      try {
        assert.notEqual(again.token, agent.token);
        await eventually(async () => (await headerTags(page))[0]?.colour === 'green', {
          what: 'green connection tag after the restart',
          timeout: 20000,
        });
      } finally {
        await again.dispose();
      }
      await page.close();
    } finally {
      await agent.dispose();
      await rm(workDir, { recursive: true, force: true });
    }
  });

  it('without any agent: red tag, no account tag, external links unavailable', async () => {
    const page = await openPage(env.browser.context, PAGE_URL);
    await tagsAre(page, [{ colour: 'red', text: 'Desconectado' }]);
    // The rail's configuration gives up after five attempts a second apart.
    const link = page.getByTestId('external-protocols');
    await eventually(async () => (await link.getAttribute('aria-disabled')) === 'true', {
      what: 'unavailable link',
      timeout: 15000,
    });
    assert.equal(await link.getAttribute('title'), 'Indisponível — configuração do serviço não carregada');
    await page.close();
  });
});

describe('external links', () => {
  it('build the portal URLs from a base with blanks, an upper-case scheme and trailing slashes', async () => {
    const agent = await startAgent({ port: 19400 });
    try {
      await setApiBase(agent, '  HTTPS://Portal.Velumo.example///  ');
      const page = await openPage(env.browser.context, PAGE_URL, { token: agent.token });
      const protocols = page.getByTestId('external-protocols');
      const admin = page.getByTestId('external-admin');
      await eventually(async () => (await protocols.getAttribute('title'))?.includes('HTTPS://'), {
        what: 'available protocols link',
      });
      assert.equal(await protocols.getAttribute('title'), 'Abre no navegador — HTTPS://Portal.Velumo.example/protocols');
      assert.equal(await admin.getAttribute('title'), 'Abre no navegador — HTTPS://Portal.Velumo.example/settings');
      assert.equal(await protocols.getAttribute('aria-disabled'), null);

      // Activating it opens a new browsing context; the dashboard keeps its page.
      await page.goto(PAGE_URL + '#/logs');
      // Nothing leaves the machine: the portal is answered here.
      await env.browser.context.route('https://portal.velumo.example/**', (route) =>
        route.fulfill({ status: 200, contentType: 'text/plain', body: 'portal' }),
      );
      const popupPromise = env.browser.context.waitForEvent('page');
      await protocols.click();
      const popup = await popupPromise;
      await popup.waitForLoadState();
      assert.equal(popup.url().toLowerCase(), 'https://portal.velumo.example/protocols');
      await popup.close();
      assert.equal(new URL(page.url()).hash, '#/logs');
      await page.close();
    } finally {
      await agent.dispose();
    }
  });

  for (const base of ['ftp://portal.velumo.example', '   ', 'https://']) {
    it(`are unavailable for the base ${JSON.stringify(base)}`, async () => {
      const agent = await startAgent({ port: 19400 });
      try {
        await setApiBase(agent, base);
        const page = await openPage(env.browser.context, PAGE_URL, { token: agent.token });
        await page.getByText('Não Autenticado').waitFor(); // the agent is reached with the token
        for (const id of ['external-protocols', 'external-admin']) {
          const link = page.getByTestId(id);
          await eventually(async () => (await link.getAttribute('aria-disabled')) === 'true', { what: `${id} unavailable` });
          assert.equal(await link.getAttribute('title'), 'Indisponível — configuração do serviço não carregada');
          assert.equal(await link.evaluate((el) => getComputedStyle(el).opacity), '0.4');
          assert.equal(await link.evaluate((el) => getComputedStyle(el).cursor), 'not-allowed');
        }
        let opened = false;
        const onPage = () => (opened = true);
        env.browser.context.on('page', onPage);
        await page.getByTestId('external-admin').click({ force: true });
        await page.waitForTimeout(1000);
        env.browser.context.off('page', onPage);
        assert.equal(opened, false, 'an unavailable link opens nothing');
        await page.close();
      } finally {
        await agent.dispose();
      }
    });
  }
});

describe('the rail at the window\'s own size', () => {
  it('widens over the page on hover without covering or dimming it, and narrows again', async () => {
    const page = await openPage(env.browser.context, PAGE_URL + '#/logs');
    assert.deepEqual(page.viewportSize(), { width: 1024, height: 768 });
    const rail = page.getByRole('navigation', { name: 'Side navigation' });
    const width = () => rail.evaluate((el) => el.getBoundingClientRect().width);
    assert.equal(await width(), 48);

    await rail.hover();
    await eventually(async () => (await width()) === 256, { what: 'rail widened to 16rem', timeout: 3000 });
    // What is on top right of the widened rail is still the page, not an overlay.
    const onTop = await page.evaluate(() => {
      const hit = document.elementFromPoint(600, 400);
      return { inMain: Boolean(hit?.closest('main.app-main')), className: hit?.className?.toString() ?? null };
    });
    assert.equal(onTop.inMain, true, `covered by ${onTop.className}`);
    const dimmed = await page.evaluate(() =>
      [...document.querySelectorAll('.cds--side-nav__overlay')].some((o) => {
        const style = getComputedStyle(o);
        return style.display !== 'none' && o.getBoundingClientRect().width > 0;
      }),
    );
    assert.equal(dimmed, false);

    await page.mouse.move(900, 600);
    await eventually(async () => (await width()) === 48, { what: 'rail narrowed', timeout: 3000 });
    await page.close();
  });
});

describe('navigation and texts', () => {
  it('marks exactly the current item, shows pages by exact route, and speaks Portuguese', async () => {
    const agent = await startAgent({ port: 19400 });
    try {
      const page = await openPage(env.browser.context, PAGE_URL, { token: agent.token });
      const rail = page.getByRole('navigation', { name: 'Side navigation' });
      const current = () => rail.locator('[aria-current="page"]').allTextContents();

      const labels = await rail.getByRole('link').allTextContents();
      assert.deepEqual(
        labels.map((l) => l.trim()),
        ['Painel', 'Descobertos', 'Configurações', 'Autenticação', 'Logs', 'Diagnósticos', 'Protocolos', 'Admin'],
      );
      assert.equal(await page.getByRole('button', { name: 'Alternar tema' }).count(), 1);
      assert.equal(await page.getByRole('button', { name: 'Sair' }).count(), 1);
      assert.equal(await page.getByRole('banner', { name: 'Velumo Desktop' }).count(), 1);
      assert.equal(await page.title(), 'Velumo Dashboard');

      const routes = [
        { hash: '#/', current: ['Painel'] },
        { hash: '#/configuration', current: ['Configurações'] },
        { hash: '#/logs', current: ['Logs'] },
        { hash: '#/settings', current: [] },
        { hash: '#/logs/extra', current: [] },
      ];
      for (const route of routes) {
        await page.goto(PAGE_URL + route.hash);
        await eventually(async () => JSON.stringify((await current()).map((t) => t.trim())) === JSON.stringify(route.current), {
          what: `current item at ${route.hash}`,
          timeout: 5000,
        });
      }
      // The unknown route keeps the frame around an empty main area.
      assert.equal(await page.locator('main.app-main').innerHTML(), '');
      assert.equal(await page.locator('header').count(), 1);

      // Activating an item routes there through the fragment.
      await rail.getByRole('link', { name: 'Diagnósticos' }).click();
      await eventually(async () => new URL(page.url()).hash === '#/diagnostics', { what: 'hash change' });
      assert.equal((await page.locator('main h2').textContent())?.trim(), 'Diagnósticos');
      await page.close();
    } finally {
      await agent.dispose();
    }
  });
});
