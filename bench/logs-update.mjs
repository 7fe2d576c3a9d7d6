#!/usr/bin/env node
// Logs page update benchmark: the built page in Chromium shows 100 log lines of 10,000
// characters each and is refreshed the way it polls the agent. For each update it prints the
// main thread's scripting time (JSON parse, React, the design system) and its style and layout
// time, as the median and the 95th percentile over the runs, for two cases:
//   - changed: every reply brings a new tail (each line moves up by one, one new line);
//   - unchanged: every reply carries the same 100 lines (the page must not redraw them).
// The page's own timers run on a controlled clock, so a run takes seconds, not minutes.
// Usage: npm run build && bench/logs-update [--runs 40]
// Runs in a private network namespace when it can (it takes the agent port 19400 and 1420).
import http from 'node:http';
import { statSync } from 'node:fs';
import { launchBrowser } from '../e2e/lib/browser.mjs';
import { distDir } from '../e2e/lib/paths.mjs';
import { serveDist } from '../e2e/lib/static-server.mjs';
import { runIsolated } from '../e2e/window/lib/harness.mjs';

const LINES = 100;
const LINE_CHARS = 10_000;
const POLL_MS = 3000;
const TOKEN = 'b'.repeat(64);

const runsArg = process.argv.indexOf('--runs');
const RUNS = runsArg > 0 ? Number(process.argv[runsArg + 1]) : 40;

try {
  statSync(`${distDir}/index.html`);
} catch {
  console.error(`No built UI at ${distDir}; run "npm run build" first.`);
  process.exit(1);
}
runIsolated(import.meta.url);

// ---- The log the agent returns -----------------------------------------------------------------
const LEVELS = ['INFO', 'INFO', 'DEBUG', 'WARN', 'ERROR', 'TRACE'];
function logLine(n) {
  const words = [];
  let length = 0;
  for (let w = 0; length < LINE_CHARS; w++) {
    const word = `series-${n}-${w.toString(36)}`;
    words.push(word);
    length += word.length + 1;
  }
  return {
    timestamp: new Date(Date.UTC(2025, 0, 1, 0, 0, n)).toISOString().replace('Z', '123Z'),
    level: LEVELS[n % LEVELS.length],
    target: `velumo::bench${n % 7}`,
    message: words.join(' ').slice(0, LINE_CHARS),
  };
}
const tailFrom = (first) => JSON.stringify({ entries: Array.from({ length: LINES }, (_, i) => logLine(first + i)) });

// ---- A stand-in agent that holds each log request until the benchmark answers it ---------------
const held = [];
const agent = http.createServer((req, res) => {
  const headers = {
    'Access-Control-Allow-Origin': req.headers.origin ?? '*',
    'Access-Control-Allow-Headers': 'Content-Type, X-IPC-Token',
    'Access-Control-Allow-Methods': 'GET, POST',
    'Content-Type': 'application/json',
  };
  if (req.method === 'OPTIONS') {
    res.writeHead(204, headers).end();
    return;
  }
  const path = new URL(req.url, 'http://127.0.0.1').pathname;
  const answer = (body) => res.writeHead(200, headers).end(body);
  // The header's polls fire only while the clock is moved, never inside a measured update.
  if (path === '/health') {
    answer(JSON.stringify({ status: 'ok', version: 'bench' }));
  } else if (path === '/auth/status') {
    answer(JSON.stringify({ authenticated: false }));
  } else if (path === '/logs/tail') {
    held.push(answer);
  } else if (path === '/config') {
    answer(JSON.stringify({ cloud: { api_base_url: null } }));
  } else {
    res.writeHead(404, headers).end('Not found');
  }
});
await new Promise((resolve) => agent.listen(19400, '127.0.0.1', resolve));

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function nextHeldRequest(page) {
  for (let waited = 0; held.length === 0; waited += 10) {
    if (waited > 10_000) throw new Error('the page sent no log request');
    await page.clock.runFor(POLL_MS / 3);
    await sleep(10);
  }
  return held.shift();
}

const server = await serveDist();
const browser = await launchBrowser();
const page = await browser.context.newPage();
await page.clock.install({ time: new Date('2025-01-01T12:00:00Z') });
await page.addInitScript((token) => {
  Object.defineProperty(window, '__VELUMO_HOST__', {
    value: Object.freeze({ invoke: (c) => (c === 'get_ipc_token' ? Promise.resolve(token) : Promise.reject(c)) }),
  });
}, TOKEN);
const cdp = await browser.context.newCDPSession(page);
await cdp.send('Performance.enable', { timeDomain: 'threadTicks' });
const metrics = async () => {
  const { metrics: list } = await cdp.send('Performance.getMetrics');
  const value = (name) => list.find((m) => m.name === name)?.value ?? 0;
  return { script: value('ScriptDuration'), style: value('RecalcStyleDuration') + value('LayoutDuration') };
};

await page.goto('http://127.0.0.1:1420/#/logs');
const firstMessage = () => page.$eval('main tbody tr td:last-child', (td) => td.textContent.slice(0, 40));

/**
 * One poll answered with `body`; the main thread's cost of handling it, in ms. The page's
 * clock stands still meanwhile, so no other timer of the page runs inside the measurement.
 */
async function update(body) {
  const answer = await nextHeldRequest(page);
  await sleep(100); // let the work of the clock's move settle
  const before = await metrics();
  answer(body);
  await sleep(250);
  const after = await metrics();
  return { script: (after.script - before.script) * 1000, style: (after.style - before.style) * 1000 };
}

const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};

// Warm-up: the first draw of the table and the engine's first compilations.
let first = 0;
for (let i = 0; i < 5; i++) await update(tailFrom(first++));

const results = {};
const changed = [];
for (let i = 0; i < RUNS; i++) {
  changed.push(await update(tailFrom(first++)));
  const expected = logLine(first - 1).message.slice(0, 40);
  if ((await firstMessage()) !== expected) throw new Error('the page did not show the new tail');
}
results.changed = changed;
const same = tailFrom(first - 1);
const unchanged = [];
for (let i = 0; i < RUNS; i++) unchanged.push(await update(same));
results.unchanged = unchanged;
const rows = await page.$$eval('main tbody tr', (r) => r.length);

await browser.close();
await server.close();
agent.close();

const ms = (v) => `${v.toFixed(2)} ms`.padStart(10);
console.log(`logs page: ${rows} lines of ${LINE_CHARS} characters, ${RUNS} updates per case (Chromium, ${process.arch})`);
console.log(`${'case'.padEnd(10)}  ${'script median'.padStart(14)}  ${'script p95'.padStart(10)}  ${'style+layout median'.padStart(20)}  ${'style+layout p95'.padStart(16)}`);
for (const [name, samples] of Object.entries(results)) {
  const script = samples.map((s) => s.script);
  const style = samples.map((s) => s.style);
  console.log(`${name.padEnd(10)}  ${ms(quantile(script, 0.5)).padStart(14)}  ${ms(quantile(script, 0.95))}  ${ms(quantile(style, 0.5)).padStart(20)}  ${ms(quantile(style, 0.95)).padStart(16)}`);
}
process.exit(0);
