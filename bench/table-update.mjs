#!/usr/bin/env node
// Update benchmark of the polled pages in Chromium: how much script time one poll's reply costs
// the page once it arrives. Each scenario is one function below; it opens the built page against
// a stand-in agent that holds the measured reply until the page is otherwise idle, then releases
// it and reads Chromium's own script-time counter before and after.
//
//   npm run build && bench/table-update [--updates 30] [--equal 10] [--only <scenario name part>]
//
// Prints, per scenario: updates measured, median / p95 / max script time per update (ms), the
// style and layout time, and how many table rows React drew again per update. The page polls on
// its own 5-second timers, so each measured update takes one poll period.
import http from 'node:http';
import { runIsolated, sleep } from '../e2e/window/lib/harness.mjs';
import { launchBrowser, openPage } from '../e2e/lib/browser.mjs';
import { serveDist } from '../e2e/lib/static-server.mjs';

runIsolated(import.meta.url);

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, arg, i, all) => (arg.startsWith('--') ? [...pairs, [arg.slice(2), all[i + 1]]] : pairs), []),
);
const UPDATES = Number(args.updates ?? 30);
const EQUAL_UPDATES = Number(args.equal ?? 10);
const PAGE_URL = 'http://127.0.0.1:1420/';
const TOKEN = 'b'.repeat(64);
const TARGET_MEDIAN_MS = 4;

// ---- a stand-in agent whose replies a scenario sets and can hold ---------------------------------

function startStubAgent(port = 19400) {
  const routes = new Map([
    ['/health', () => ({ status: 'ok', version: 'bench' })],
    ['/auth/status', () => ({ authenticated: true, email: 'bench@clinic.example' })],
    ['/config', () => ({ cloud: { api_base_url: 'https://portal.example' } })],
    ['/status/summary', () => ({ total: 200, by_state: { DELIVERED: 150, PROCESSING: 40, UPLOAD_FAILED: 10 }, errors_24h: 2, is_paused: false })],
  ]);
  const cors = {
    'Access-Control-Allow-Origin': 'http://127.0.0.1:1420',
    'Access-Control-Allow-Methods': 'GET, POST',
    'Access-Control-Allow-Headers': 'Content-Type, X-IPC-Token',
    'Access-Control-Max-Age': '600',
    Vary: 'Origin',
  };
  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    if (req.method === 'OPTIONS') {
      res.writeHead(204, cors).end();
      return;
    }
    const route = routes.get(url.pathname);
    if (!route) {
      res.writeHead(404, { ...cors, 'Content-Type': 'text/plain' }).end('Not found');
      return;
    }
    const body = JSON.stringify(await route(url));
    res.writeHead(200, { ...cors, 'Content-Type': 'application/json' }).end(body);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () =>
      resolve({
        /** Sets what a path answers: a function of the URL returning the reply (or its promise). */
        route: (path, answer) => routes.set(path, answer),
        close: () => new Promise((done) => server.close(done)),
      }),
    );
  });
}

/**
 * A route whose replies wait for the bench: `next()` resolves when the page asks, with a
 * `release(reply)` that sends the answer.
 */
function heldRoute() {
  const waiting = [];
  const asked = [];
  return {
    answer: () =>
      new Promise((release) => {
        const request = { release };
        const taker = waiting.shift();
        if (taker) taker(request);
        else asked.push(request);
      }),
    next: () => new Promise((take) => (asked.length ? take(asked.shift()) : waiting.push(take))),
  };
}

// ---- measuring ---------------------------------------------------------------------------------

async function scriptMetrics(session) {
  const { metrics } = await session.send('Performance.getMetrics');
  const value = (name) => metrics.find((m) => m.name === name)?.value ?? 0;
  return { script: value('ScriptDuration'), styleLayout: value('RecalcStyleDuration') + value('LayoutDuration') };
}

/** Remembers the props object React last gave each table row; a row drawn again gets a new one. */
const snapshotRows = (page) =>
  page.evaluate(() => {
    const rows = [...document.querySelectorAll('tr[data-series-row]')];
    const key = rows[0] && Object.keys(rows[0]).find((k) => k.startsWith('__reactProps$'));
    window.__benchRows = new Map(rows.map((row) => [row, key ? row[key] : null]));
  });
const rowsDrawnAgain = (page) =>
  page.evaluate(() => {
    let drawn = 0;
    for (const [row, props] of window.__benchRows) {
      const key = Object.keys(row).find((k) => k.startsWith('__reactProps$'));
      if (!row.isConnected || row[key] !== props) drawn += 1;
    }
    return drawn;
  });

/**
 * One measured update: wait for the page's poll of the held route, let everything else that
 * poll tick brought settle, then release `reply` and take the script time until the page is
 * idle again. `check` confirms the page shows the reply.
 */
async function measureUpdate(page, session, held, reply, check) {
  const request = await held.next();
  await sleep(1000);
  await snapshotRows(page);
  const before = await scriptMetrics(session);
  request.release(reply);
  await sleep(600);
  const after = await scriptMetrics(session);
  if (check && !(await check())) throw new Error('the page did not show the released reply');
  return {
    scriptMs: (after.script - before.script) * 1000,
    styleLayoutMs: (after.styleLayout - before.styleLayout) * 1000,
    rowsDrawn: await rowsDrawnAgain(page),
  };
}

async function openMeasuredPage(browser) {
  const page = await openPage(browser.context, PAGE_URL, { token: TOKEN });
  const session = await page.context().newCDPSession(page);
  await session.send('Performance.enable');
  return { page, session };
}

// ---- the series table ------------------------------------------------------------------------

const STATES = ['DELIVERED', 'PROCESSING', 'UPLOADING', 'READY_TO_DELIVER', 'UPLOAD_FAILED', 'DISCOVERED'];

function seriesList(count, version = []) {
  const base = Date.UTC(2024, 4, 1, 8, 0, 0);
  return {
    items: Array.from({ length: count }, (_, i) => {
      const bump = version[i] ?? 0;
      return {
        series_uid: `2.25.${1000000 + i}`,
        study_uid: `2.25.${9000000 + i}`,
        modality: ['CT', 'MR', 'PT'][i % 3],
        description: `Series ${i + 1} planning scan`,
        patient_name: `Paciente ${i + 1} da Silva`,
        state: STATES[(i + bump) % STATES.length],
        instance_count: 100 + i + bump,
        created_at: new Date(base - i * 60_000).toISOString(),
        updated_at: new Date(base - i * 60_000 + bump * 1000).toISOString(),
        source: i % 2 ? 'scp:CT_SIM01' : 'watch:/Users/Shared/Velumo/Inbox/CT',
      };
    }),
    total: count,
    limit: 200,
    offset: 0,
  };
}

/** The agent's 200-row reply with one row of the visible page changed per poll. */
async function seriesOneRowChanged({ browser, agent }) {
  const held = heldRoute();
  agent.route('/series', held.answer);
  const { page, session } = await openMeasuredPage(browser);
  const version = new Array(200).fill(0);
  (await held.next()).release(seriesList(200, version));
  await page.locator('tr[data-series-row]').first().waitFor();

  const samples = [];
  for (let n = 0; n < UPDATES; n++) {
    const row = n % 25;
    version[row] += 1;
    const count = String(100 + row + version[row]);
    const shows = () =>
      page.evaluate(
        ([description, expected]) =>
          [...document.querySelectorAll('tr[data-series-row]')].some(
            (tr) => tr.cells[1]?.textContent === description && tr.cells[4]?.textContent === expected,
          ),
        [`Series ${row + 1} planning scan`, count],
      );
    samples.push(await measureUpdate(page, session, held, seriesList(200, version), shows));
    process.stderr.write('.');
  }
  await page.close();
  return { name: 'series table, 200 rows, one row changed per poll', samples };
}

/** The same 200-row reply on every poll: no row should be drawn again. */
async function seriesEqualReply({ browser, agent }) {
  const held = heldRoute();
  agent.route('/series', held.answer);
  const { page, session } = await openMeasuredPage(browser);
  (await held.next()).release(seriesList(200));
  await page.locator('tr[data-series-row]').first().waitFor();
  const samples = [];
  for (let n = 0; n < EQUAL_UPDATES; n++) {
    samples.push(await measureUpdate(page, session, held, seriesList(200)));
    process.stderr.write('.');
  }
  await page.close();
  return { name: 'series table, 200 rows, reply equal to the last', samples };
}

// Further scenarios (other polled pages) go here, one function each.
const SCENARIOS = [seriesOneRowChanged, seriesEqualReply];

// ---- run and report ------------------------------------------------------------------------------

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
const ms = (v) => v.toFixed(2);

const server = await serveDist();
const agent = await startStubAgent();
const browser = await launchBrowser();
const results = [];
try {
  for (const scenario of SCENARIOS) {
    if (args.only && !scenario.name.toLowerCase().includes(args.only.toLowerCase())) continue;
    results.push(await scenario({ browser, agent }));
    process.stderr.write('\n');
  }
} finally {
  await browser.close();
  await agent.close();
  await server.close();
}

console.log('scenario                                              updates  median ms  p95 ms  max ms  style+layout median ms  rows drawn again per update');
for (const { name, samples } of results) {
  const script = samples.map((s) => s.scriptMs).sort((a, b) => a - b);
  const layout = samples.map((s) => s.styleLayoutMs).sort((a, b) => a - b);
  const drawn = [...new Set(samples.map((s) => s.rowsDrawn))].sort((a, b) => a - b).join(', ');
  console.log(
    `${name.padEnd(54)}${String(samples.length).padStart(7)}${ms(quantile(script, 0.5)).padStart(11)}${ms(quantile(script, 0.95)).padStart(8)}` +
      `${ms(script.at(-1)).padStart(8)}${ms(quantile(layout, 0.5)).padStart(24)}  ${drawn}`,
  );
}
const main = results.find((r) => r.name.startsWith('series table, 200 rows, one row'));
if (main) {
  const median = quantile(main.samples.map((s) => s.scriptMs).sort((a, b) => a - b), 0.5);
  console.log(`target: median script time per update <= ${TARGET_MEDIAN_MS} ms: ${median <= TARGET_MEDIAN_MS ? 'met' : 'NOT met'} (${ms(median)} ms)`);
}
