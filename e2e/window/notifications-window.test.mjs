// Window test of the desktop notifications in the real build against the substitute agent, under
// a private X server, a private network and a private session bus whose notification service is
// a stand-in that records every notification and clicks one on request: news while the window
// has no focus, none for what the focused window shows, and a click that brings the window up
// on the notification's page.
//
//   node notifications-window.test.mjs --host <exe> --agent <exe> --service <exe>
//        --other-window <exe> --token-path <file> --build-dir <dir> --work <dir>
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {
  Checks, agentWindowTest, makeUserEnv, runInSessionBus, sleep, startHost, startXvfb,
  stopProcess, waitFor, withTimeout, x11,
} from './lib/harness.mjs';

const { args, tokenPath } = agentWindowTest(import.meta.url);
const sessionBus = runInSessionBus(import.meta.url) ? process.env.DBUS_SESSION_BUS_ADDRESS : undefined;

const APP_ID = 'com.halvik.velumo-dashboard';
// The watcher polls the summary every 10 s; the auth status comes every 10 s.
const POLL = 10000;

// The substitute agent on a port of its own, with a still clock and an empty world.
async function startAgent(work) {
  fs.rmSync(tokenPath, { force: true });
  const child = spawn(args.agent, [
    '--port', '0', '--scenario', 'empty', '--speed', '0', '--token-file', tokenPath,
    '--data-dir', path.join(work, 'agent-data'),
  ], { stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  child.stderr.on('data', (c) => (log += c));
  const port = await waitFor('the agent to listen', () => /listening on http:\/\/127\.0\.0\.1:(\d+)/.exec(log)?.[1],
    { timeout: 30000 });
  const token = fs.readFileSync(tokenPath, 'utf8').trim();
  const call = async (route, body) => {
    const reply = await fetch(`http://127.0.0.1:${port}${route}`, {
      method: body === undefined ? 'GET' : 'POST',
      headers: { 'X-IPC-Token': token, 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!reply.ok) throw new Error(`${route}: ${reply.status} ${await reply.text()}`);
    return reply.json();
  };
  return { port: Number(port), call, stop: () => stopProcess(child) };
}

// The page finds the agent on 19400: a pass-through there records which requests the page makes
// (the route it shows), and forwards them under the agent's own Host.
async function startRecordingProxy(agentPort) {
  const requests = [];
  const server = http.createServer((req, res) => {
    requests.push({ method: req.method, path: req.url, at: Date.now() });
    const upstream = http.request({
      host: '127.0.0.1', port: agentPort, method: req.method, path: req.url,
      headers: { ...req.headers, host: `127.0.0.1:${agentPort}` },
    }, (reply) => {
      res.writeHead(reply.statusCode ?? 502, reply.headers);
      reply.pipe(res);
    });
    upstream.on('error', () => res.writeHead(502).end());
    req.pipe(upstream);
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(19400, '127.0.0.1', resolve);
  });
  return { requests, stop: () => new Promise((resolve) => server.close(() => resolve())) };
}

// The stand-in notification service: its JSON lines, and clicks sent to it.
async function startNotificationService(env) {
  const child = spawn(args.service, [], { env, stdio: ['pipe', 'pipe', 'inherit'] });
  let out = '';
  child.stdout.on('data', (c) => (out += c));
  await waitFor('the notification service', () => out.startsWith('ready\n'), { timeout: 30000 });
  return {
    notified: () => out.split('\n').filter((l) => l.startsWith('{"call":"Notify"')).map((l) => JSON.parse(l)),
    click: (id) => child.stdin.write(`invoke ${id} default\n`),
    stop: () => stopProcess(child),
  };
}

const checks = new Checks();
fs.rmSync(args.work, { recursive: true, force: true });
fs.mkdirSync(args.work, { recursive: true });
const xvfb = await startXvfb();
const x = x11(xvfb.display);
const { env } = makeUserEnv(path.join(args.work, 'user'), xvfb.display, { sessionBus });
const cleanups = [() => xvfb.stop()];
let host;

const series = (uid, state) => ({ series_uid: uid, state, patient_name: 'Test^Patient', instance_count: 3 });
const placeFailed = (agent, from, count) => agent.call('/sim/series', {
  items: Array.from({ length: count }, (_, i) => series(`1.2.3.${from + i}`, 'UPLOAD_FAILED')),
});

try {
  if (!sessionBus) throw new Error('dbus-run-session is missing: no private session bus for the notifications');
  const service = await startNotificationService(env);
  cleanups.unshift(() => service.stop());
  const agent = await startAgent(args.work);
  cleanups.unshift(() => agent.stop());
  await agent.call('/sim/auth', { authenticated: true, email: 'ana@clinic.example' });
  await placeFailed(agent, 0, 1);
  const proxy = await startRecordingProxy(agent.port);
  cleanups.unshift(() => proxy.stop());

  host = startHost(args.host, env);
  cleanups.unshift(() => host.stop());
  const main = await waitFor('the main window', () =>
    x.visibleWindows(host.pid).find((id) => x.name(id) === 'Velumo Dashboard'));
  await waitFor('the page to reach the agent', () => proxy.requests.some((r) => r.path === '/auth/status'),
    { timeout: 60000 });
  const since = (t, p) => proxy.requests.filter((r) => r.at >= t && r.path.startsWith(p));

  // ---- The focused window on the dashboard: its failures are no news -------------------------
  x.focus(main);
  await sleep(POLL + 2000); // the watcher has its first summary
  await placeFailed(agent, 100, 2);
  await sleep(2 * POLL + 2000);
  checks.equal('no notification for failures the focused dashboard shows', service.notified(), []);

  // ---- Another window has the focus: news arrive, one per poll -------------------------------
  const other = spawn(args['other-window'], ['about:blank', '100', '100'], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  cleanups.unshift(() => stopProcess(other));
  let otherOut = '';
  other.stdout.on('data', (c) => (otherOut += c));
  const otherId = await waitFor('the other window', () => /ready (\d+)/.exec(otherOut)?.[1], { timeout: 30000 });
  x.focus(otherId);
  checks.ok('set-up: the other window has the focus', x.focused() === otherId, `focus ${x.focused()}`);

  await placeFailed(agent, 200, 3);
  const failedNote = await waitFor('the failure notification', () => service.notified()[0],
    { timeout: 3 * POLL }).catch(() => null);
  checks.equal('three new failures make one notification, in the page\'s language',
    failedNote && { summary: failedNote.summary, body: failedNote.body }, { summary: 'Séries com falha: 3', body: '' });
  checks.ok('it is clickable and names the application',
    failedNote?.actions.includes('default') && failedNote?.hints['desktop-entry'] === `'${APP_ID}'`,
    JSON.stringify(failedNote));

  // ---- The sign-in lost -----------------------------------------------------------------------
  await agent.call('/sim/auth', { authenticated: false, email: null });
  const signInNote = await waitFor('the sign-in notification', () => service.notified()[1],
    { timeout: 3 * POLL }).catch(() => null);
  checks.equal('a lost sign-in is told', signInNote?.summary, 'Login necessário no Serviço Velumo');
  checks.equal('nothing else was told meanwhile', service.notified().length, 2);

  // ---- A click brings the window up on the authentication page --------------------------------
  const clickedAt = Date.now();
  if (signInNote) service.click(signInNote.id);
  const above = (a, b) => x.stacking().indexOf(a) > x.stacking().indexOf(b);
  const raised = await waitFor('the window to come up', () => x.focused() === main && above(main, otherId),
    { timeout: 15000 }).catch(() => false);
  checks.ok('the click raises and focuses the window', raised, `focus ${x.focused()}, stacking ${x.stacking().join(' ')}`);
  const onAuth = await waitFor('the authentication page', () => since(clickedAt, '/auth/device/status').length > 0,
    { timeout: 15000 }).catch(() => false);
  checks.ok('the click opens the authentication page', onAuth,
    proxy.requests.filter((r) => r.at >= clickedAt).map((r) => r.path).join(' '));
  x.pointer(['mousemove', '600', '700']);
  await sleep(1000);
  x.screenshot(main, path.join(args.work, 'after-click.png'));

  // ---- The agent unreachable for over a minute, then back ------------------------------------
  x.focus(otherId);
  const downAt = Date.now();
  await agent.call('/sim/faults', { rules: [{ method: 'GET', path: '/health', status: 503, body: 'stopped' }] });
  await sleep(45000);
  checks.equal('no notification before a minute has passed', service.notified().length, 2);
  const unreachable = await waitFor('the unreachable notification', () => service.notified()[2],
    { timeout: 40000 }).catch(() => null);
  checks.equal('an agent unreachable for over a minute is told', unreachable?.summary, 'Serviço Velumo inacessível');
  checks.ok('after a minute, not before', Date.now() - downAt >= 60000);
  await agent.call('/sim/faults', { rules: [] });
  const back = await waitFor('the reachable notification', () => service.notified()[3], { timeout: 20000 })
    .catch(() => null);
  checks.equal('the agent back is told, in place of the outage',
    back && { summary: back.summary, replaces: back.replaces_id }, { summary: 'Serviço Velumo acessível novamente', replaces: unreachable?.id });

  x.key(main, 'ctrl+q');
  checks.equal('Quit ends the program', await withTimeout(host.exited, 30000, 'the host to quit'),
    { code: 0, signal: null });
  checks.ok('no notification errors from the host', !/notification/i.test(host.output()), host.output());
} catch (error) {
  checks.ok('test ran to the end', false, `${error.stack}\n--- host output:\n${host?.output() ?? ''}`);
} finally {
  for (const cleanup of cleanups) await cleanup();
}
process.exit(checks.finish());
