#!/usr/bin/env node
// Soak benchmark of the desktop host: the real window against the substitute agent's busy
// scenario on a fast clock, worked like a long shift. Every minute it goes through every page,
// opens and closes a series' detail panel, the delivery dialog, each configuration tab and (with
// the agent's /health failing for a moment) the connection tag's panel, ends on the diagnostics
// page and samples the whole process tree's PSS, the page's live JavaScript heap (after a full
// collection) and its element count. PSS splits shared pages among all the programs that map
// them, so it also moves when other WebKit programs on the machine start or end; the tree's
// private dirty memory (its own heaps and written pages) does not, and is printed beside it. After the
// warm-up it fits a least-squares line to each and prints the growth per hour; memory may grow
// by at most 1 MB per hour and the element count must stay flat. It writes the samples
// (samples.csv) and a plot of the three over time (soak.svg) into --out.
//
//   bench/soak [--minutes 30] [--warmup 10] [--speed 60] [--series 240]
//              [--build-dir build/test] [--out build/bench/soak] [--cycle 0] [--outage 0]
//              [--steps discovered,configuration,auth,logs,diagnostics,settings,connection,dashboard]
//              [--host-env JSC_useJIT=0] [--heap-every 1]
//
// To tell what a growth comes with: --outage 0 leaves out the /health failures, and --cycle 0
// leaves the page on the dashboard, driving nothing between the samples; --steps goes through
// only the named pages and panels each minute; --host-env NAME=VALUE (comma-separated for several)
// runs the host with those variables, to see what a setting of the web engine does to the growth;
// --heap-every N forces the collection that reads the live heap only every Nth minute, to see
// what forcing one each minute does to the memory it measures.
// Ctrl-C ends a long run early and still reports the samples taken.
//
// The page is driven and read through WebKit's remote inspector, which the host's web process
// serves when started with WEBKIT_INSPECTOR_HTTP_SERVER, and its heap from JavaScriptCore's GC
// log (JSC_logGC): both benchmark-only settings of WebKit's own; the program reads no variable.
// While an inspector is attached, WebKit keeps what it records of every load (replies included)
// for the inspector's use, so the memory of a page that polls grows by the replies it gets. The
// soak therefore attaches only to drive and read the page, detaches, and samples the processes'
// memory with no inspector attached. Runs in a private loopback network when it can.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseHostEnv } from './lib/host-env.mjs';
import { connectInspector } from './lib/inspector.mjs';
import { INSPECTOR_PORT, hostBuildDir, startInspectedWindow } from './lib/inspected-window.mjs';
import { memoryOf } from './lib/process-tree.mjs';
import { leastSquaresSlope, plotSvg } from './lib/series-plot.mjs';
import { catchStopSignal } from './lib/stop-signal.mjs';
import {
  parseArgs, runIsolated, sleep, waitFor,
} from '../e2e/window/lib/harness.mjs';

runIsolated(import.meta.url);
const repo = fileURLToPath(new URL('..', import.meta.url));
const args = parseArgs();
const minutes = Number(args.minutes ?? 30);
const warmup = Number(args.warmup ?? 10);
const speed = Number(args.speed ?? 60);
const series = Number(args.series ?? 240);
const cycle = args.cycle !== '0';
const outage = args.outage !== '0';
const hostEnv = parseHostEnv(args['host-env']);
const heapEvery = Number(args['heap-every'] ?? 1);
if (!Number.isInteger(heapEvery) || heapEvery < 1) {
  console.error(`--heap-every takes a whole number of minutes, 1 or more; not ${args['heap-every']}`);
  process.exit(1);
}
// What each minute goes through (all by default); --steps names a part of it, to tell which
// page's visits a growth comes with. The sample is always taken on the diagnostics page.
const STEPS = ['discovered', 'configuration', 'auth', 'logs', 'diagnostics', 'settings', 'connection', 'dashboard'];
const steps = new Set(args.steps ? args.steps.split(',') : STEPS);
for (const step of steps) {
  if (!STEPS.includes(step)) {
    console.error(`--steps takes some of ${STEPS.join(',')}; not ${step}`);
    process.exit(1);
  }
}
const build = hostBuildDir(args['build-dir']);
const outDir = path.resolve(repo, args.out ?? 'build/bench/soak');
const MAX_PSS_GROWTH_MB_PER_HOUR = 1;
// Flat: the fitted line moves by less than this many elements over an hour (rows and chart
// segments come and go with the data; a leak adds nodes every cycle).
const MAX_NODE_DRIFT_PER_HOUR = 10;

// ---- one minute of use ------------------------------------------------------------------------------
const trace = process.env.VELUMO_SOAK_TRACE === '1' ? (...what) => console.log('  ', ...what) : () => {};

async function workThroughPages(page) {
  const go = (hash) => {
    trace(hash);
    return page.evaluate(`location.hash = ${JSON.stringify(hash)}`);
  };
  const present = (selector) => waitFor(selector, () => page.evaluate(
    `!!document.querySelector(${JSON.stringify(selector)})`), { timeout: 15000, interval: 250 }).catch(() => false);
  const click = (selector) => {
    trace('click', selector);
    return page.evaluate(
      `(() => { const e = document.querySelector(${JSON.stringify(selector)}); if (e) e.click(); return !!e; })()`);
  };
  // Opens a panel or dialog where there is one to open, lets it show, and closes it again.
  const openThenClose = async (opener, closer, shownMs) => {
    if (await present(opener) && await click(opener)) {
      await sleep(shownMs);
      await click(closer);
      await sleep(1000);
    }
  };
  if (steps.has('discovered')) {
    await go('#/discovered');
    await sleep(3000);
    await openThenClose('.discovered-deliver:not([disabled])',
      '.cds--modal.is-visible .cds--modal-footer .cds--btn--secondary', 1500);
  }
  if (steps.has('configuration')) {
    await go('#/configuration');
    await present('[role="tab"]');
    await sleep(1000);
    const tabs = await page.evaluate('document.querySelectorAll(\'[role="tab"]\').length');
    for (let i = 0; i < tabs; i++) {
      trace(`tab ${i + 1} of ${tabs}`);
      await page.evaluate(`document.querySelectorAll('[role="tab"]')[${i}].click()`);
      await sleep(1500);
    }
  }
  for (const route of ['auth', 'logs', 'diagnostics', 'settings'].filter((name) => steps.has(name))) {
    await go(`#/${route}`);
    await sleep(3000);
  }
  // The agent stops answering /health for three polls: the tag turns red; its panel opens and closes.
  if (outage) await agent.call('/sim/faults', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ rules: [{ method: 'GET', path: '/health', status: 503, times: 3 }] }),
  });
  if (steps.has('connection') && await present('.connection-tag') && await click('.connection-tag')) {
    await sleep(1000);
    await click('.connection-tag');
  }
  if (steps.has('dashboard')) {
    await go('#/');
    await sleep(3000);
    await openThenClose('.series-open', '.series-open[aria-expanded="true"]', 2500);
  }
  // Samples are taken on a page whose content does not follow the data (the dashboard's rows
  // change every minute on this clock), so a count that moves is something left behind.
  await go('#/diagnostics');
}

// The page's live JavaScript heap after a full collection, from JavaScriptCore's own log of it
// (JSC_logGC, which the web process inherits): "... => <live kB>kb, p=... END]".
async function liveHeapMB(page) {
  const before = host.output().length;
  await page.send('Heap.gc');
  const line = await waitFor('the collection\'s log line', () =>
    [...host.output().slice(before).matchAll(/=> (\d+)kb, p=.*END\]/g)].at(-1), { timeout: 30000, interval: 100 });
  return Number(line[1]) / 1024;
}

// ---- the run ----------------------------------------------------------------------------------------
fs.mkdirSync(outDir, { recursive: true });
const { agent, host, stop } = await startInspectedWindow(build, {
  name: 'soak',
  agentArgs: ['--speed', String(speed), '--series', String(series)],
  hostEnv: { ...hostEnv, JSC_logGC: '1' },
});
const stopping = catchStopSignal();
const { unlessStopped, pause } = stopping;
// The tree's processes whose private dirty memory is sampled one by one.
const PROCESSES = ['window', 'network', 'page'];
const samples = [];
let failure = null;
try {
  console.log(`Soak: ${minutes} min (warm-up ${warmup} min), busy scenario with ${series} series at ` +
    `${speed}x${cycle ? '' : ', pages not cycled'}${outage ? '' : ', no /health failures'}` +
    `${heapEvery > 1 ? `, heap read every ${heapEvery} min` : ''}, ${os.cpus().length} CPUs, load ${os.loadavg()[0].toFixed(2)}; samples in ${outDir}\n`);
  console.log('minute  tree PSS (MB)  private dirty (MB)  JS heap (MB)  elements  private dirty by process (MB)');
  const started = performance.now();
  for (let minute = 1; minute <= minutes && !stopping.requested; minute++) {
    const page = await unlessStopped(connectInspector(INSPECTOR_PORT));
    if (stopping.requested) break;
    if (cycle) await unlessStopped(workThroughPages(page));
    await pause(Math.max(0, started + minute * 60000 - 8000 - performance.now()));
    if (stopping.requested) {
      page.close();
      break;
    }
    // Minutes that force no collection have no heap figure (null): the fit and the plot skip them.
    const heapMB = minute % heapEvery === 0 || minute === 1 ? await liveHeapMB(page) : null;
    const nodes = await page.evaluate('document.getElementsByTagName("*").length');
    page.close();
    await sleep(3000); // detached: the engine drops what it kept for the inspector
    const { pssMB, privateDirtyMB, parts } = memoryOf(host.pid);
    // Which process grows: the window's, the network's or the page's.
    const dirtyOf = (name) => parts.filter((p) => p.name === name).reduce((sum, p) => sum + p.privateDirtyMB, 0);
    const byProcess = { window: dirtyOf('host'), network: dirtyOf('WebKitNetworkPr'), page: dirtyOf('WebKitWebProces') };
    samples.push({ minute, pssMB, privateDirtyMB, heapMB, nodes, byProcess });
    console.log(`${String(minute).padStart(6)}  ${pssMB.toFixed(1).padStart(13)}  ${privateDirtyMB.toFixed(1).padStart(18)}  ` +
      `${(heapMB === null ? '-' : heapMB.toFixed(2)).padStart(12)}  ${String(nodes).padStart(8)}  ` +
      PROCESSES.map((name) => `${name} ${byProcess[name].toFixed(1)}`).join(', '));
    fs.writeFileSync(path.join(outDir, 'samples.csv'), `minute,pss_mb,private_dirty_mb,heap_mb,elements,window_dirty_mb,network_dirty_mb,page_dirty_mb\n${samples
      .map((s) => `${s.minute},${s.pssMB.toFixed(2)},${s.privateDirtyMB.toFixed(2)},${s.heapMB?.toFixed(3) ?? ''},${s.nodes},` +
        PROCESSES.map((name) => s.byProcess[name].toFixed(2)).join(',')).join('\n')}\n`);
    await pause(Math.max(0, started + minute * 60000 - performance.now()));
  }
} catch (error) {
  if (!stopping.requested) failure = error;
} finally {
  await stop();
}
if (stopping.requested) console.log(`\nStopped by a signal after ${samples.length} sample(s).`);
if (failure) {
  console.error(`\nThe soak stopped after ${samples.length} sample(s): ${failure.stack ?? failure}\n${host.output().slice(-2000)}`);
  process.exit(1);
}

const settled = samples.filter((s) => s.minute > warmup);
fs.writeFileSync(path.join(outDir, 'soak.svg'), plotSvg(samples, warmup));
if (settled.length < 2) {
  console.log(`\nToo few samples after the ${warmup}-minute warm-up to fit a line.`);
  process.exit(1);
}
const perHourOf = (value) => leastSquaresSlope(settled.filter((s) => value(s) !== null)
  .map((s) => [s.minute / 60, value(s)]));
const perHour = (key) => perHourOf((s) => s[key]);
const pssSlope = perHour('pssMB');
const privateSlope = perHour('privateDirtyMB');
const heapSlope = perHour('heapMB');
const nodeSlope = perHour('nodes');
const nodes = settled.map((s) => s.nodes);
const rows = [
  ['tree PSS growth after warm-up', `${pssSlope.toFixed(2)} MB/h`, `<= ${MAX_PSS_GROWTH_MB_PER_HOUR} MB/h`,
    pssSlope <= MAX_PSS_GROWTH_MB_PER_HOUR],
  ['tree private dirty growth', `${privateSlope.toFixed(2)} MB/h`, '(reported)', true],
  ...PROCESSES.map((name) => [`  of which the ${name}`, `${perHourOf((s) => s.byProcess[name]).toFixed(2)} MB/h`, '(reported)', true]),
  ['JS heap growth after warm-up', `${heapSlope.toFixed(3)} MB/h`, '(reported)', true],
  ['element count after warm-up', `${nodeSlope.toFixed(1)} /h (${Math.min(...nodes)} to ${Math.max(...nodes)})`,
    `flat: |slope| <= ${MAX_NODE_DRIFT_PER_HOUR} /h`, Math.abs(nodeSlope) <= MAX_NODE_DRIFT_PER_HOUR],
];
console.log(`\nLeast-squares slopes over minutes ${warmup + 1} to ${samples.at(-1).minute}:`);
for (const [what, value, limit, met] of rows) {
  console.log(`  ${met ? 'met    ' : 'NOT MET'}  ${what.padEnd(32)} ${value.padEnd(26)} ${limit}`);
}
console.log(`\nPlot: ${path.join(outDir, 'soak.svg')}`);
process.exit(rows.every((r) => r[3]) ? 0 : 2);
