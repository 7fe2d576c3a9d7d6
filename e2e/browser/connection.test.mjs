// The connection under an open dashboard: the agent killed and started again on the same and on
// other ports with a fresh token each time, and the panel that says why the agent is not found.
// It owns the whole agent port range: run it in a private network namespace.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startAgent } from '../lib/agent.mjs';
import { openPage, openPageReadingTokenFile } from '../lib/browser.mjs';
import { serveStub } from '../lib/static-server.mjs';
import { PAGE_URL, eventually, usePageAndBrowser } from '../lib/fixture.mjs';

const env = usePageAndBrowser();
const RANGE = Array.from({ length: 11 }, (_, i) => 19400 + i);

before(async () => {
  // Another program on the range would change every answer below.
  const busy = [];
  for (const port of RANGE) {
    const free = await new Promise((resolve) => {
      const probe = net.createServer().once('error', () => resolve(false));
      probe.listen(port, '127.0.0.1', () => probe.close(() => resolve(true)));
    });
    if (!free) busy.push(port);
  }
  assert.deepEqual(busy, [], 'the agent ports must be free (run the browser tests in a private network namespace)');
});

/** The header's connection tag as the operator sees it. */
const connectionTag = (page) => page.locator('header .cds--tag').first();
const tagState = async (page) => {
  const tag = connectionTag(page);
  const green = await tag.evaluate((el) => el.classList.contains('cds--tag--green')).catch(() => null);
  return { text: (await tag.textContent().catch(() => ''))?.trim() ?? '', green };
};

async function openPanel(page) {
  await connectionTag(page).click();
  const panel = page.getByRole('region', { name: 'Por que o serviço não está conectado' });
  await panel.waitFor();
  return panel;
}

/** The "port: answer" lines of the panel. */
const portLines = (panel) =>
  panel.locator('.connection-panel__ports li').evaluateAll((items) => items.map((li) => li.innerText.replace(/\s+/, ': ')));

describe('why the agent is not found', () => {
  for (const c of [
    { name: 'no agent at all', agentPort: null },
    { name: 'the agent on a port outside the range', agentPort: 19420 },
  ]) {
    it(`${c.name}: every port of the range refused, and the advice to start the service`, async () => {
      const agent = c.agentPort === null ? null : await startAgent({ port: c.agentPort });
      try {
        const page = await openPage(env.browser.context, PAGE_URL, { token: agent?.token ?? 'c'.repeat(64) });
        const outside = [];
        page.on('request', (r) => {
          const url = new URL(r.url());
          if (url.port !== '1420' && !RANGE.includes(Number(url.port))) outside.push(r.url());
        });
        await eventually(async () => (await tagState(page)).text === 'Desconectado', { what: 'the red tag' });
        const panel = await openPanel(page);
        await eventually(async () => (await portLines(panel)).length === 11, { what: 'a finished search' });
        assert.deepEqual(await portLines(panel), RANGE.map((p) => `${p}: recusada: nada escuta`));
        const text = await panel.innerText();
        assert.match(text, /O Velumo Service não responde\./);
        assert.match(text, /Verifique se o Velumo Service está em execução/);
        assert.match(text, /numa porta de 19400 a 19410/);
        assert.deepEqual(outside, [], 'the page asks nothing outside the range');
        await page.close();
      } finally {
        await agent?.dispose();
      }
    });
  }

  it('tells another program, a silent port and the agent apart; a refused token says so', async () => {
    // 19400 answers like a web server without the agent's CORS headers; 19401 accepts and says
    // nothing; 19402 answers 404 to an allowed origin; the agent is on 19403.
    const foreign = await serveStub(19400, (req, res) => res.end('hello'));
    const held = new Set();
    const silent = net.createServer((socket) => held.add(socket));
    await new Promise((resolve) => silent.listen(19401, '127.0.0.1', resolve));
    const notFound = await serveStub(19402, (req, res) => {
      res.writeHead(404, { 'Access-Control-Allow-Origin': '*' });
      res.end('no such thing');
    });
    const agent = await startAgent({ port: 19403 });
    try {
      // A token the agent does not know: /health answers, everything else is refused.
      const page = await openPage(env.browser.context, PAGE_URL, { token: 'd'.repeat(64) });
      await eventually(async () => (await tagState(page)).text === 'Desconectado: token recusado', { what: 'the refused tag' });
      assert.equal((await tagState(page)).green, false);
      const panel = await openPanel(page);
      assert.deepEqual(await portLines(panel), [
        '19400: outro programa, não o serviço',
        '19401: sem resposta em 300 ms',
        '19402: outro programa, não o serviço (HTTP 404)',
        '19403: o serviço',
      ]);
      const text = await panel.innerText();
      assert.match(text, /responde, mas recusa o token/);
      assert.match(text, /Reinicie o Velumo Service: ele grava um novo arquivo de token ao iniciar\./);
      assert.doesNotMatch(text, /d{64}/);
      // Escape closes it, and the focus stays on the tag.
      await page.keyboard.press('Escape');
      await panel.waitFor({ state: 'detached' });
      assert.equal(await connectionTag(page).evaluate((el) => el === document.activeElement), true);
      await page.close();
    } finally {
      await agent.dispose();
      await notFound.close();
      for (const socket of held) socket.destroy();
      await new Promise((resolve) => silent.close(resolve));
      await foreign.close();
    }
  });
});

// ---- the agent restarting under the open dashboard ---------------------------------------------

// Each restart: how the agent ends, how long it stays away, and the port it comes back on.
const RESTARTS = [
  { end: 'crash', downMs: 300, port: 19400 },
  { end: 'stop', downMs: 1000, port: 19405 },
  { end: 'crash', downMs: 6000, port: 19405 },
  { end: 'stop', downMs: 300, port: 19401 },
  { end: 'crash', downMs: 2000, port: 19410 },
  { end: 'stop', downMs: 500, port: 19410 },
  { end: 'crash', downMs: 6000, port: 19403 },
  { end: 'stop', downMs: 1000, port: 19400 },
  { end: 'crash', downMs: 300, port: 19407 },
  { end: 'stop', downMs: 3000, port: 19407 },
];
// The restart during which the configuration page tries to save.
const SAVE_DURING = 2;
// How long a tab may take to show the new agent's data; a bound for the test, not the target.
const RECOVERY_LIMIT_MS = 40_000;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

/** Keeps, in the page, every change of the connection tag with its time (the page's clock). */
function recordTagChanges() {
  window.__tagLog = [];
  const note = () => {
    const tag = document.querySelector('header .cds--tag');
    const entry = { at: Date.now(), text: tag?.textContent ?? '', green: tag?.classList.contains('cds--tag--green') ?? false };
    const last = window.__tagLog.at(-1);
    if (!last || last.text !== entry.text || last.green !== entry.green) window.__tagLog.push(entry);
  };
  new MutationObserver(note).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
}

describe('the agent restarting under the open dashboard', () => {
  let workDir;
  let agent;
  before(async () => {
    workDir = await mkdtemp(path.join(tmpdir(), 'velumo-restart-'));
  });
  after(async () => {
    await agent?.dispose();
    await rm(workDir, { recursive: true, force: true });
  });

  // One agent folder across restarts: the token file stays where the host reads it.
  const start = (port) => startAgent({ port, scenario: 'demo', dataDir: workDir, args: ['--speed', '0'] });

  /** Puts what only this agent run has in place: its version, a series, a log line. */
  async function mark(run, i) {
    const json = (body) => ({ method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
    await run.call('/sim/version', json({ version: `run-${i}` }));
    await run.call('/sim/series', json({ items: [{ series_uid: `2.25.9000${i}`, state: 'DELIVERED', description: `restart-${i}`, patient_name: `Run ${i}` }] }));
    await run.call('/sim/logs', json({ entries: [{ level: 'info', target: 'restart', message: `restart-${i}` }] }));
  }

  it(`recovers from ${RESTARTS.length} restarts on the same and other ports, each with a fresh token`, { timeout: 15 * 60_000 }, async () => {
    agent = await start(19402);
    await mark(agent, 0);
    const tokenFile = agent.tokenFile;
    const tokens = [agent.token];

    const tabs = {};
    const problems = [];
    for (const [name, route] of [['dashboard', '/'], ['logs', '/logs'], ['configuration', '/configuration']]) {
      const page = await openPageReadingTokenFile(env.browser.context, `${PAGE_URL}#${route}`, tokenFile);
      page.on('pageerror', (error) => problems.push(`${name}: page error ${error.message}`));
      const consoleLines = [];
      page.on('console', (message) => consoleLines.push(message.text()));
      // The agent's answers to the requests that need the token, with the token each carried.
      const answers = [];
      page.on('response', (response) => {
        const url = new URL(response.url());
        if (url.port === '1420' || url.pathname === '/health' || response.request().method() === 'OPTIONS') return;
        answers.push({ at: Date.now(), port: Number(url.port), status: response.status(), token: response.request().headers()['x-ipc-token'] });
      });
      await page.evaluate(recordTagChanges);
      tabs[name] = { page, consoleLines, answers };
    }
    const { page: config } = tabs.configuration;
    await config.locator('#scp-ae-title').waitFor();
    // An unsaved edit that has to live through every outage.
    await config.locator('#scp-ae-title').fill('RESTART_AE');

    // The marker of run `i` is on screen: the header and the page show the new agent's data.
    const live = {
      dashboard: (page, i) => page.getByText(`restart-${i}`, { exact: true }).count().then((n) => n > 0),
      logs: (page, i) => page.getByText(`restart-${i}`, { exact: true }).count().then((n) => n > 0),
      configuration: async () => true,
    };
    // Recovered: the header says so, the page shows what only the new run has, and the new agent
    // took this page's new token.
    const recovered = async (name, i, port, since) => {
      const { page, answers } = tabs[name];
      const tag = await tagState(page);
      if (!tag.green || tag.text !== `Connected vrun-${i}` || !(await live[name](page, i))) return false;
      return answers.some((a) => a.at >= since && a.port === port && a.status < 300 && a.token === tokens[i]);
    };
    const shownRefusal = (page) => page.getByText('Unauthorized', { exact: false }).count().then((n) => n > 0);
    for (const name of Object.keys(tabs)) {
      await eventually(() => recovered(name, 0, 19402, 0), { timeout: RECOVERY_LIMIT_MS, what: `${name} on the first agent` });
    }

    const recoveries = [];
    const perTab = [];
    for (const [index, restart] of RESTARTS.entries()) {
      const i = index + 1;
      for (const { page } of Object.values(tabs)) await page.evaluate(() => (window.__tagLog = window.__tagLog.slice(-1)));
      const killedAt = Date.now();
      if (restart.end === 'crash') await agent.crash();
      else await agent.stop();

      if (i === SAVE_DURING) {
        // A save while the agent is away fails where the operator sees it, and keeps the edit.
        await config.getByRole('button', { name: 'Salvar', exact: true }).click();
        await config.locator('.cds--inline-notification--error').waitFor({ timeout: 20_000 });
        assert.equal(await config.locator('#scp-ae-title').inputValue(), 'RESTART_AE');
      }
      const away = restart.downMs - (Date.now() - killedAt);
      if (away > 0) await new Promise((resolve) => setTimeout(resolve, away));

      agent = await start(restart.port);
      const backAt = Date.now();
      assert.notEqual(agent.token, tokens.at(-1), 'each start writes a fresh token');
      tokens.push(agent.token);
      await mark(agent, i);

      const times = {};
      for (const name of Object.keys(tabs)) {
        await eventually(async () => {
          // A refusal never reaches the operator: the page asks for the new token and goes again.
          if (await shownRefusal(tabs[name].page)) problems.push(`restart ${i}, ${name}: a refusal is on screen`);
          return recovered(name, i, restart.port, backAt);
        }, {
          timeout: RECOVERY_LIMIT_MS,
          interval: 50,
          what: `${name} back after restart ${i} (port ${restart.port}, ${restart.end}, away ${restart.downMs} ms)`,
        });
        times[name] = Date.now() - backAt;
      }
      recoveries.push(Math.max(...Object.values(times)));
      perTab.push(times);

      // Moved, or away longer than a header poll: some request of every tab failed, and the header
      // said so. (Back on the same port within a poll, the first request with the old token is
      // refused, the new token is read and the request goes again: nothing fails for long.)
      const failed = restart.port !== (RESTARTS[index - 1]?.port ?? 19402) || restart.downMs > 5000;
      for (const [name, { page }] of Object.entries(tabs)) {
        const log = await page.evaluate(() => window.__tagLog);
        if (failed && !log.some((entry) => !entry.green && entry.text.startsWith('Desconectado'))) {
          problems.push(`restart ${i}, ${name}: the tag never left green (${JSON.stringify(log)})`);
        }
        // No page went blank.
        const mainText = await page.locator('main .page-content').innerText().catch(() => '');
        if (mainText.trim() === '') problems.push(`restart ${i}, ${name}: the page is blank`);
      }
      assert.equal(await config.locator('#scp-ae-title').inputValue(), 'RESTART_AE', `the edit after restart ${i}`);
    }

    // Once back, stable: green and no refusal for two header polls.
    const refusals = [];
    for (const { page } of Object.values(tabs)) {
      page.on('response', (r) => {
        if (r.status() === 401) refusals.push(r.url());
      });
    }
    await new Promise((resolve) => setTimeout(resolve, 10_000));
    for (const [name, { page }] of Object.entries(tabs)) {
      assert.deepEqual(await tagState(page), { text: `Connected vrun-${RESTARTS.length}`, green: true }, name);
    }
    assert.deepEqual(refusals, []);

    // The same save now succeeds, and the agent stores the edit.
    await config.getByRole('button', { name: 'Salvar', exact: true }).click();
    await config.locator('.cds--inline-notification--success').waitFor({ timeout: 20_000 });
    const stored = await agent.call('/config');
    assert.equal(stored.inputs.dicom_scp.ae_title, 'RESTART_AE');

    // The tokens never reached the screen or the console.
    for (const [name, { page, consoleLines }] of Object.entries(tabs)) {
      const shown = await page.evaluate(() => document.documentElement.outerHTML);
      for (const token of tokens) {
        if (shown.includes(token)) problems.push(`${name}: a token is in the page`);
        if (consoleLines.some((line) => line.includes(token))) problems.push(`${name}: a token is in the console`);
      }
    }
    assert.deepEqual(problems, []);

    console.log(
      `# recovery after the agent was back, over ${recoveries.length} restarts (ms): ` +
        `median ${median(recoveries)}, max ${Math.max(...recoveries)}; each: ${recoveries.join(' ')}`,
    );
    for (const name of Object.keys(tabs)) {
      const values = perTab.map((t) => t[name]);
      console.log(`# ${name}: median ${median(values)}, max ${Math.max(...values)}; each: ${values.join(' ')}`);
    }
    for (const { page } of Object.values(tabs)) await page.close();
  });
});
