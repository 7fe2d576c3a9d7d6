#!/usr/bin/env node
// Scale benchmark of the dashboard: the substitute agent's busy scenario told to hold 10 000
// series (clock stopped), the built page in Chromium at the window's size. It measures, in the
// page itself:
//   - poll-to-frame: from the end of a series list reply in which one row changed (the benchmark
//     changes one visible series between polls) to the first frame after the table took it;
//   - keystroke-to-frame in the series search field, typing and deleting a search;
// and prints the median, p95 and worst of each against the targets (16 ms p95 and 50 ms).
// The memory of the host's tree with the same agent is bench/startup --series 10000.
//
//   npm run build && bench/scale [--series 10000] [--updates 20] [--keys 30]
//
// Needs the substitute agent of `make build-test`. Runs in a private loopback network when it
// can, so the agent and page ports are its own.
import { runIsolated, sleep } from '../e2e/window/lib/harness.mjs';
import { startAgent } from '../e2e/lib/agent.mjs';
import { launchBrowser, openPage } from '../e2e/lib/browser.mjs';
import { serveDist } from '../e2e/lib/static-server.mjs';

runIsolated(import.meta.url);
const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, arg, i, all) => (arg.startsWith('--') ? [...pairs, [arg.slice(2), all[i + 1]]] : pairs), []),
);
const SERIES = Number(args.series ?? 10000);
const UPDATES = Number(args.updates ?? 20);
const KEYS = Number(args.keys ?? 30);
const PAGE_URL = 'http://127.0.0.1:1420/';
const TARGETS = { pollP95Ms: 16, keyMs: 50 };

// In the page: times from a series reply's end to the frame after the table changed, and from
// each key press in the search field to the frame after it. Frames are taken as the first
// timer after the next animation frame, when the frame's work is done. A change made at once
// still waits for the display's next frame, up to one frame period (16.7 ms at 60 Hz) however
// little the page does; so for a poll the page's own part is kept too: reply to the table's
// change, plus the frame's work (animation frame to the timer after it), without that wait.
// The target is stated on that part: the change fits in one frame's budget.
const PROBE = `(() => {
  const probe = { polls: [], pollWork: [], keys: [] };
  window.__scale = probe;
  const afterFrame = (done) => requestAnimationFrame(() => {
    const frame = performance.now();
    setTimeout(() => done(frame), 0);
  });
  let reply = null;
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) if (/\\/series\\?/.test(entry.name)) reply = entry.responseEnd;
  }).observe({ type: 'resource' });
  const watch = () => {
    const body = document.querySelector('.series-table tbody');
    if (!body) return setTimeout(watch, 100);
    new MutationObserver(() => {
      if (reply === null) return;
      const from = reply;
      const changed = performance.now();
      reply = null;
      afterFrame((frame) => {
        const drawn = performance.now();
        probe.polls.push(drawn - from);
        probe.pollWork.push(changed - from + (drawn - frame));
      });
    }).observe(body, { subtree: true, childList: true, characterData: true, attributes: true });
  };
  watch();
  document.addEventListener('keydown', (event) => {
    if (!event.target.closest?.('#series-search') && event.target.id !== 'series-search') return;
    const from = event.timeStamp;
    afterFrame(() => probe.keys.push(performance.now() - from));
  }, true);
})();`;

const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
};
const stats = (values) => `median ${quantile(values, 0.5).toFixed(1)} ms, p95 ${quantile(values, 0.95).toFixed(1)} ms, ` +
  `worst ${Math.max(...values).toFixed(1)} ms (${values.length} samples)`;

const agent = await startAgent({ port: 19400, scenario: 'busy', args: ['--speed', '0', '--series', String(SERIES)] });
const server = await serveDist();
const browser = await launchBrowser();
let polls;
let pollWork;
let keys;
try {
  const page = await openPage(browser.context, PAGE_URL, { token: agent.token });
  await page.addInitScript(PROBE);
  const opened = performance.now();
  await page.reload();
  await page.locator('.series-table tbody tr').first().waitFor({ timeout: 60000 });
  console.log(`Scale: ${SERIES} series at the agent (busy scenario, clock stopped), Chromium at 1024x768; ` +
    `table shown ${(performance.now() - opened).toFixed(0)} ms after loading the page.`);

  // One visible series changes state between polls; the next reply differs in that row only.
  const states = ['UPLOAD_FAILED', 'PROCESSING'];
  const uid = (await agent.call('/series?limit=1')).items[0].series_uid; // the first row of page 1
  await sleep(6000); // the first fill of the table is not an update
  await page.evaluate(() => {
    window.__scale.polls.length = 0;
    window.__scale.pollWork.length = 0;
  });
  for (let i = 0; i < UPDATES; i++) {
    const before = await page.evaluate(() => window.__scale.polls.length);
    await agent.call('/sim/series', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ items: [{ series_uid: uid, state: states[i % 2] }] }),
    });
    const deadline = Date.now() + 15000;
    while (Date.now() < deadline && (await page.evaluate(() => window.__scale.polls.length)) === before) await sleep(100);
  }
  polls = await page.evaluate(() => window.__scale.polls);
  pollWork = await page.evaluate(() => window.__scale.pollWork);

  const search = page.locator('#series-search');
  await search.click();
  const text = 'maria silva ct';
  for (let i = 0; i < KEYS; i++) {
    const typed = i % (2 * text.length);
    await page.keyboard.press(typed < text.length ? (text[typed] === ' ' ? 'Space' : text[typed]) : 'Backspace');
    await sleep(120);
  }
  await sleep(300);
  keys = await page.evaluate(() => window.__scale.keys);

  const pollP95 = quantile(pollWork, 0.95);
  const keyWorst = Math.max(...keys);
  console.log(`  poll-to-frame, one row changed   ${stats(polls)}`);
  console.log(`    the page's part (no frame wait) ${stats(pollWork)}`);
  console.log(`  keystroke-to-frame in search     ${stats(keys)}`);
  console.log('\nTargets:');
  console.log(`  ${pollP95 <= TARGETS.pollP95Ms ? 'met    ' : 'NOT MET'}  poll-to-frame p95, the page's part ${pollP95.toFixed(1)} ms <= ${TARGETS.pollP95Ms} ms`);
  console.log(`  ${keyWorst <= TARGETS.keyMs ? 'met    ' : 'NOT MET'}  keystroke-to-frame worst ${keyWorst.toFixed(1)} ms <= ${TARGETS.keyMs} ms`);
} finally {
  await browser.close();
  await server.close();
  await agent.dispose();
}
if (polls.length < UPDATES / 2 || !keys.length) {
  console.log(`\nToo few samples: ${polls.length} polls, ${keys.length} keys.`);
  process.exit(1);
}
