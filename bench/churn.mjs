#!/usr/bin/env node
// Memory of the web process under DOM churn: the host's page against the bare engine, in the same
// run. A dashboard left open for weeks builds and drops the same subtrees over and over (each
// visit to the logs page draws a table of a hundred rows and leaves it again). Side by side, for
// --minutes, on the same period (--period milliseconds for one build and its removal):
//   - the host against the busy scenario, going from the diagnostics page to the logs page and
//     back, driven through the remote inspector (detached while its memory is sampled);
//   - the floor's program, with the engine settings the host makes for itself, twice, on a bare
//     page that builds a table of the same shape (a hundred rows of four cells of text that
//     differs each time; no script library, no style sheet) and removes it again: once with
//     words and spaces as log lines have them, once with the same amount of new text in single
//     words that cannot be broken. When a laid-out block is removed, the engine keeps where its
//     text may break, keyed by the text, if it has three or more parts; the second page has none
//     to keep, so the gap between the two is that cache (and what its churn leaves in the heap).
// Each minute it samples the private dirty memory of the three web processes and at the end
// prints how much each grew per thousand builds in the first and in the second half of the run,
// so the page's growth reads against what the engine itself keeps of the same churn. No target.
// Ctrl-C ends a run early and still reports the samples taken so far.
//
//   bench/churn [--minutes 20] [--period 1400] [--build-dir build/test]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawn } from 'node:child_process';
import { connectInspector } from './lib/inspector.mjs';
import { INSPECTOR_PORT, hostBuildDir, startInspectedWindow } from './lib/inspected-window.mjs';
import { memoryOf } from './lib/process-tree.mjs';
import { leastSquaresSlope } from './lib/series-plot.mjs';
import { catchStopSignal } from './lib/stop-signal.mjs';
import {
  parseArgs, runIsolated, stopProcess,
} from '../e2e/window/lib/harness.mjs';

runIsolated(import.meta.url);
const args = parseArgs();
const minutes = Number(args.minutes ?? 20);
const period = Number(args.period ?? 1400);
const build = hostBuildDir(args['build-dir']);
const PAGE_PORT = 1420;
const HOST_ENGINE_ENV = { JSC_useDFGJIT: 'false', WEBKIT_DISABLE_DMABUF_RENDERER: '1' }; // as the host sets them

const { serveDist } = await import('../e2e/lib/static-server.mjs');
const floorExe = path.join(build.buildDir, 'host', 'bench-floor', 'velumo-bench-floor');
if (!fs.existsSync(floorExe)) {
  console.error(`No floor program in ${build.buildDir}: run make build-test first.`);
  process.exit(1);
}

// The floor's pages: the logs table's shape in plain DOM, built and removed once a period, with
// new text in each build: words and spaces, or the same characters run together into words
// without a break opportunity (letters, digits and "_" only).
const BARE_PAGES = {
  words: `(b, i) => ['2026-12-16 10:00:' + b + '.' + i, 'INFO', 'velumo::upload',
    'series 1.2.826.0.1.' + b + '.' + i + ' sent to the cloud, ' + (b * 100 + i) + ' images']`,
  unbroken: `(b, i) => ['20261216x1000x' + b + 'x' + i, 'INFO', 'velumo_upload',
    'series_1x2x826x0x1x' + b + 'x' + i + '_sent_to_the_cloud_' + (b * 100 + i) + '_images']`,
};
const churnPage = (cells) => `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>churn</title></head><body>
<script>
const cells = ${cells};
let builds = 0;
setInterval(() => {
  builds++;
  const table = document.createElement('table');
  const body = table.createTBody();
  for (let i = 0; i < 100; i++) {
    const row = body.insertRow();
    for (const text of cells(builds, i)) row.insertCell().textContent = text;
  }
  document.body.append(table);
  setTimeout(() => table.remove(), ${period / 2});
}, ${period});
</script></body></html>`;

const webProcessDirtyMB = (root) => memoryOf(root).parts
  .filter((p) => p.name === 'WebKitWebProces').reduce((sum, p) => sum + p.privateDirtyMB, 0);

const { work, env, host, stop } = await startInspectedWindow(build, { name: 'churn', agentArgs: ['--speed', '60'] });
const pageRoot = path.join(work, 'page');
fs.mkdirSync(pageRoot);
for (const [name, cells] of Object.entries(BARE_PAGES)) fs.writeFileSync(path.join(pageRoot, `${name}.html`), churnPage(cells));
const server = await serveDist({ port: PAGE_PORT, root: pageRoot });
const floorStarted = performance.now();
const floors = Object.fromEntries(Object.keys(BARE_PAGES).map((name) =>
  [name, spawn(floorExe, [`${server.url}${name}.html`], { env: { ...env, ...HOST_ENGINE_ENV }, stdio: 'ignore' })]));

const stopping = catchStopSignal();
const { unlessStopped, pause } = stopping;
const samples = [];
let failure = null;
try {
  console.log(`DOM churn: ${minutes} min, one build every ${period} ms, ${os.cpus().length} CPUs, load ${os.loadavg()[0].toFixed(2)}\n`);
  console.log('minute  builds  host page (MB)  bare, words (MB)  bare, unbroken (MB)');
  const started = performance.now();
  let builds = 0;
  for (let minute = 1; minute <= minutes && !stopping.requested; minute++) {
    const page = await unlessStopped(connectInspector(INSPECTOR_PORT));
    if (stopping.requested) break;
    const go = (hash) => unlessStopped(page.evaluate(`location.hash = ${JSON.stringify(hash)}`));
    // Leave 8 s of the minute for the inspector to go and the memory to be read without it.
    while (!stopping.requested && performance.now() + period < started + minute * 60000 - 8000) {
      await go('#/logs');
      await pause(period / 2);
      await go('#/diagnostics');
      await pause(period / 2);
      builds++;
    }
    page.close();
    await pause(Math.max(3000, started + minute * 60000 - performance.now()));
    if (stopping.requested) break;
    const sample = {
      minute,
      builds: Math.floor((performance.now() - floorStarted) / period), // the floor's, on its own timer
      hostBuilds: builds,
      hostMB: webProcessDirtyMB(host.pid),
      wordsMB: webProcessDirtyMB(floors.words.pid),
      unbrokenMB: webProcessDirtyMB(floors.unbroken.pid),
    };
    samples.push(sample);
    console.log(`${String(minute).padStart(6)}  ${String(builds).padStart(6)}  ${sample.hostMB.toFixed(1).padStart(14)}  ` +
      `${sample.wordsMB.toFixed(1).padStart(16)}  ${sample.unbrokenMB.toFixed(1).padStart(19)}`);
  }
} catch (error) {
  if (!stopping.requested) failure = error;
} finally {
  for (const floor of Object.values(floors)) await stopProcess(floor);
  await server.close();
  await stop();
}
if (stopping.requested) console.log(`\nStopped by a signal after ${samples.length} sample(s).`);
if (failure) {
  console.error(`\nThe run stopped after ${samples.length} sample(s): ${failure.stack ?? failure}`);
  process.exit(1);
}
if (samples.length < 5) {
  console.log('\nToo few samples to fit: run for five minutes or more.');
  process.exit(1);
}

// Least-squares growth per thousand builds over a part of the run (the first minute is start-up).
const perThousand = (part, builds, memory) => 1000 * leastSquaresSlope(part.map((s) => [builds(s), memory(s)]));
const settled = samples.slice(1);
const parts = [
  ['first half', settled.slice(0, Math.ceil(settled.length / 2))],
  ['second half', settled.slice(Math.floor(settled.length / 2))],
];
console.log('\nGrowth of the web process\'s private dirty memory per thousand builds (least squares):');
for (const [label, part] of parts) {
  const host = perThousand(part, (s) => s.hostBuilds, (s) => s.hostMB);
  const words = perThousand(part, (s) => s.builds, (s) => s.wordsMB);
  const unbroken = perThousand(part, (s) => s.builds, (s) => s.unbrokenMB);
  console.log(`  ${`${label} (minutes ${part[0].minute}-${part.at(-1).minute})`.padEnd(32)} host ${host.toFixed(2).padStart(6)} MB, ` +
    `bare with words ${words.toFixed(2).padStart(6)} MB, bare unbroken ${unbroken.toFixed(2).padStart(6)} MB`);
}
const first = samples[0];
const last = samples.at(-1);
console.log(`  ${'whole run'.padEnd(32)} host ${(last.hostMB - first.hostMB).toFixed(1)} MB over ${last.hostBuilds} builds; ` +
  `bare with words ${(last.wordsMB - first.wordsMB).toFixed(1)} MB, unbroken ${(last.unbrokenMB - first.unbrokenMB).toFixed(1)} MB over ${last.builds}`);
