// Window test of the connection in the real build, under a private X server, network and session
// bus: the panel that says why the agent is not found, with the token file missing and malformed
// (the host's own error texts), the token file mended under the open window, and the substitute
// agent restarting on the same and on another port with a fresh token each time. The page is read
// through the accessibility tree, as a screen reader reads it.
//
//   node connection-window.test.mjs --host <exe> --agent <exe> --accessible-tree <exe>
//                                   --token-path <file> --build-dir <dir> --work <dir>
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {
  Checks, agentWindowTest, makeUserEnv, runInSessionBus, startHost, startXvfb,
  stopProcess, waitFor, x11,
} from './lib/harness.mjs';

const { args, tokenPath } = agentWindowTest(import.meta.url);
const sessionBus = runInSessionBus(import.meta.url) ? process.env.DBUS_SESSION_BUS_ADDRESS : undefined;

const checks = new Checks();
if (!sessionBus) {
  checks.ok('dbus-run-session is there: the accessibility bus needs a session bus', false);
  process.exit(checks.finish());
}
fs.rmSync(args.work, { recursive: true, force: true });
fs.mkdirSync(args.work, { recursive: true });
fs.mkdirSync(path.dirname(tokenPath), { recursive: true });
fs.rmSync(tokenPath, { force: true });

const xvfb = await startXvfb();
const x = x11(xvfb.display);
const { env } = makeUserEnv(path.join(args.work, 'user'), xvfb.display, { sessionBus });
// The accessibility bridge is what this test reads the page through.
delete env.NO_AT_BRIDGE;
const cleanups = [() => xvfb.stop()];
let host;

const PANEL = 'Por que o serviço não está conectado';
const toolEnv = { ...process.env, DISPLAY: xvfb.display, DBUS_SESSION_BUS_ADDRESS: sessionBus };

/** The window's accessible objects, in document order. */
function tree() {
  const run = spawnSync(args['accessible-tree'], [String(host.pid)], {
    env: toolEnv, encoding: 'utf8', timeout: 30000, killSignal: 'SIGKILL', maxBuffer: 64 * 1024 * 1024,
  });
  if (run.status !== 0) return [];
  return run.stdout.split('\n').filter(Boolean).map((line) => {
    const [depth, role, name, text, extents] = line.split('\t');
    const [left, top, width, height] = (extents ?? '0,0,0,0').split(',').map(Number);
    return { depth: Number(depth), role, name, text, left, top, width, height };
  });
}

/** The connection tag: the first object of the header that reads like it. */
function connectionTag(nodes) {
  const header = nodes.findIndex((n) => n.name === 'Velumo Desktop');
  if (header < 0) return null;
  return nodes.slice(header).find((n) => /^(Connected v|Desconectado)/.test(n.name || n.text)) ?? null;
}
const tagText = (nodes) => {
  const tag = connectionTag(nodes);
  return tag ? tag.name || tag.text : null;
};

/** Every text inside the object named `name`, joined by line breaks. */
function textsInside(nodes, name) {
  const start = nodes.findIndex((n) => n.name === name);
  if (start < 0) return null;
  const inside = [];
  for (const node of nodes.slice(start + 1)) {
    if (node.depth <= nodes[start].depth) break;
    if (node.text.trim()) inside.push(node.text.trim());
  }
  return inside.join('\n');
}

const clickOn = (node) =>
  x.pointer(['mousemove', String(node.left + Math.round(node.width / 2)), String(node.top + Math.round(node.height / 2)), 'click', '1']);
// A read of the tree can come back empty on a loaded machine (the reader timed out): the tag is
// looked for again until it is there.
const clickTag = async () =>
  clickOn(await waitFor('the connection tag', () => connectionTag(tree()), { timeout: 30000, interval: 300 }));
const shot = (name, id) => x.screenshot(id, path.join(args.work, `${name}.png`));

async function waitForTag(what, test, timeout = 60000) {
  let last = null;
  return waitFor(what, () => {
    last = tagText(tree());
    return test(last) ? last : null;
  }, { timeout, interval: 500 }).catch((error) => {
    throw new Error(`${error.message}; the tag read ${JSON.stringify(last)}`);
  });
}

// The panel's heading comes up before its findings (much later on a slow machine or a sanitizer
// build), so it is read once `ready` holds; the checks then report whatever it shows by then.
async function openPanel(main, name, ready) {
  await clickTag();
  let text = null;
  await waitFor('the panel and its findings', () => {
    text = textsInside(tree(), PANEL);
    return text !== null && ready(text);
  }, { timeout: 20000, interval: 300 }).catch((error) => {
    if (text === null) throw error;
  });
  shot(name, main);
  return text;
}

let agentRun = null;
async function startAgent(port, tokenFile, version, seriesCount = 1) {
  const child = spawn(args.agent, [
    '--port', String(port), '--scenario', 'demo', '--speed', '0', '--token-file', tokenFile,
    '--data-dir', path.join(args.work, 'agent-data'),
  ], { stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  child.stderr.on('data', (c) => (log += c));
  await waitFor('the agent to listen', () => log.includes('listening on'), { timeout: 30000 });
  const token = fs.readFileSync(tokenFile, 'utf8').trim();
  const call = async (route, body) => {
    const reply = await fetch(`http://127.0.0.1:${port}${route}`, {
      method: 'POST', headers: { 'X-IPC-Token': token, 'Content-Type': 'application/json' }, body: JSON.stringify(body),
    });
    if (!reply.ok) throw new Error(`${route}: ${reply.status}`);
  };
  await call('/sim/version', { version });
  // A number of series that only this run has: the dashboard's total tile shows it.
  await call('/sim/scenario', { scenario: 'empty' });
  const items = Array.from({ length: seriesCount }, (_, i) => ({ series_uid: `2.25.77${i}`, state: 'DELIVERED' }));
  await call('/sim/series', { items });
  agentRun = { child, token, port };
  return agentRun;
}

try {
  host = startHost(args.host, env);
  cleanups.unshift(() => host.stop());
  const main = await waitFor('the main window', () =>
    x.visibleWindows(host.pid).find((id) => x.name(id) === 'Velumo Dashboard'));

  // ---- No agent, no token file ----------------------------------------------------------------
  await waitForTag('the red tag with no agent', (t) => t === 'Desconectado');
  let panel = await openPanel(main, 'panel-missing', (t) => t.includes('No such file or directory'));
  checks.equal('every port of the range answered "refused"',
    (panel.match(/recusada: nada escuta/g) ?? []).length, 11);
  checks.ok('the panel says the token file is missing, in the host\'s words',
    panel.includes('ausente') && panel.includes(`Cannot read token file ${tokenPath}: No such file or directory`), panel);
  x.key(main, 'Escape');
  await waitFor('the panel to close', () => textsInside(tree(), PANEL) === null, { timeout: 10000, interval: 300 })
    .then(() => checks.ok('Escape closes the panel', true))
    .catch(() => checks.ok('Escape closes the panel', false));

  // ---- The agent on 19400, the token file malformed ---------------------------------------------
  const nearlyToken = 'f'.repeat(63);
  fs.writeFileSync(tokenPath, `${nearlyToken}\n`);
  let agent = await startAgent(19400, path.join(args.work, 'elsewhere.token'), 'run-0');
  cleanups.unshift(() => stopProcess(agent.child));
  await waitForTag('the refused tag', (t) => t === 'Desconectado: token recusado');
  panel = await openPanel(main, 'panel-malformed',
    (t) => /19400\s*o serviço/.test(t) && t.includes('unexpected format'));
  checks.ok('the panel names the agent\'s port', /19400\s*o serviço/.test(panel), panel);
  checks.ok('the panel says the file is malformed, in the host\'s words',
    panel.includes('com formato inválido') &&
      panel.includes(`Token file at ${tokenPath} has unexpected format (expected 64 hex chars)`), panel);
  checks.ok('the panel never shows the file\'s content', !panel.includes(nearlyToken));
  await clickTag();

  // ---- The right token written: the host reads it again, Connected ------------------------------
  fs.writeFileSync(tokenPath, `${agent.token}\n`);
  await waitForTag('Connected once the token file is right', (t) => t === 'Connected vrun-0', 30000)
    .then(() => checks.ok('the page takes the mended token file without a reload', true))
    .catch((error) => checks.ok('the page takes the mended token file without a reload', false, error.message));

  // ---- Restarts under the window, each start writing a fresh token to the host's file ------------
  const recoveries = [];
  for (const [i, restart] of [
    { end: 'SIGTERM', port: 19406 },
    { end: 'SIGKILL', port: 19406 },
    { end: 'SIGTERM', port: 19402 },
  ].entries()) {
    const run = i + 1;
    const gone = new Promise((resolve) => agent.child.once('exit', resolve));
    agent.child.kill(restart.end);
    await gone;
    agent = await startAgent(restart.port, tokenPath, `run-${run}`, run + 1);
    const backAt = Date.now();
    const back = await waitFor(`the dashboard on run ${run}`, () => {
      const nodes = tree();
      return tagText(nodes) === `Connected vrun-${run}` && nodes.some((n) => n.text.trim() === `${run + 1} TOTAL DE SÉRIES`);
    }, { timeout: 60000, interval: 300 }).catch(() => false);
    checks.ok(`restart ${run} (${restart.end}, port ${restart.port}): the header and the tiles show the new agent`, back,
      `the tag reads ${JSON.stringify(tagText(tree()))}; the page reads ${JSON.stringify(tree().map((n) => n.text).filter(Boolean).join(' | '))}`);
    if (back) recoveries.push(Date.now() - backAt);
  }
  shot('after-restarts', main);
  console.log(`# recovery in the real window after the agent was back (ms): ${recoveries.join(' ')}`);
  const page = tree().map((n) => `${n.name} ${n.text}`).join('\n');
  checks.ok('no token anywhere in the window', !page.includes(agent.token));
} catch (error) {
  checks.ok('test ran to the end', false, `${error.stack}\n--- host output:\n${host?.output() ?? ''}`);
} finally {
  if (agentRun) await stopProcess(agentRun.child);
  for (const cleanup of cleanups) await cleanup();
}
process.exit(checks.finish());
