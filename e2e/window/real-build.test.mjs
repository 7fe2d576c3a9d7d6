// Window test of the real build: the window, the embedded UI, the agent stand-in seeing the
// page's requests with the token, and one instance per session, under a private X server and a
// private session bus.
//
//   node real-build.test.mjs --host <exe> --other-window <exe> --icons <dir> --token-path <file>
//                            --build-dir <dir> --work <dir>
import { spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { startRecorder } from './lib/recorder.mjs';
import {
  Checks, SKIP, makeUserEnv, parseArgs, runInSessionBus, runIsolated, startHost, startXvfb,
  stopProcess, waitFor, withTimeout, x11,
} from './lib/harness.mjs';

const AGENT_PORTS = Array.from({ length: 11 }, (_, i) => 19400 + i);

runIsolated(import.meta.url);
const isolated = process.env.VELUMO_WINDOW_NETNS === '1';
const sessionBus = runInSessionBus(import.meta.url) ? process.env.DBUS_SESSION_BUS_ADDRESS : undefined;
const args = parseArgs();

// The product reads its token from a fixed path; only write it where a test build put it.
const tokenPath = path.resolve(args['token-path']);
if (!tokenPath.startsWith(path.resolve(args['build-dir']) + path.sep)) {
  console.log(`SKIP: the token path ${tokenPath} is not inside the build folder; this test only ` +
    'runs in builds configured with their own token path (the test preset does that).');
  process.exit(SKIP);
}

const checks = new Checks();
const token = crypto.randomBytes(32).toString('hex');
fs.mkdirSync(path.dirname(tokenPath), { recursive: true });
fs.writeFileSync(tokenPath, `${token}\n`);

const xvfb = await startXvfb();
const x = x11(xvfb.display);
const { env, dirs } = makeUserEnv(args.work, xvfb.display, { sessionBus });
// The icon as the package installs it, here in the user's own icon theme folder.
const appId = 'com.halvik.velumo-dashboard';
for (const size of [16, 24, 32, 48, 64, 128, 256]) {
  const folder = path.join(dirs.data, 'icons', 'hicolor', `${size}x${size}`, 'apps');
  fs.mkdirSync(folder, { recursive: true });
  fs.copyFileSync(path.join(args['icons'], `${size}x${size}.png`), path.join(folder, `${appId}.png`));
}
const recorder = await startRecorder({ ports: AGENT_PORTS });
const cleanups = [() => recorder.stop(), () => xvfb.stop()];
let host;
let skipAgentCheck = false;

// Another program's window over the dashboard, with the focus; then a second launch must bring
// the running window up instead of opening its own.
async function checkSecondLaunch(main) {
  const other = spawn(args['other-window'], ['about:blank', '100', '100'],
    { env, stdio: ['ignore', 'pipe', 'inherit'] });
  let out = '';
  other.stdout.on('data', (c) => (out += c));
  try {
    const otherId = await waitFor('the other window', () => /ready (\d+)/.exec(out)?.[1]);
    x.focus(otherId);
    const above = (a, b) => x.stacking().indexOf(a) > x.stacking().indexOf(b);
    checks.ok('set-up: the other window has the focus and lies on top',
      x.focused() === otherId && above(otherId, main), `focus ${x.focused()}`);

    const second = startHost(args.host, env);
    const ended = await withTimeout(second.exited, 30000, 'the second launch to end');
    checks.equal('a second launch ends by itself', ended, { code: 0, signal: null });
    checks.equal('a second launch opens no window of its own', x.named('Velumo Dashboard'), [main]);
    const raised = await waitFor('the dashboard to come up', () =>
      x.focused() === main && above(main, otherId), { timeout: 10000 }).catch(() => false);
    checks.ok('the running window is raised and focused', raised,
      `focus ${x.focused()}, stacking ${x.stacking().join(' ')}`);
  } finally {
    await stopProcess(other);
  }
}

try {
  host = startHost(args.host, env);
  cleanups.unshift(() => host.stop());
  const main = await waitFor('the main window', () =>
    x.visibleWindows(host.pid).find((id) => x.name(id) === 'Velumo Dashboard'));
  checks.equal('window title', x.name(main), 'Velumo Dashboard');
  checks.equal('window size', x.geometry(main), { width: 1024, height: 768 });
  checks.equal('window icon from the icon theme, at the toolkit\'s sizes', x.iconSizes(main),
    ['16x16', '24x24', '32x32', '48x48', '64x64', '128x128']);

  // The locator probes /health on the agent ports: the page's own script, from the embedded files.
  const probe = await waitFor('the page to probe the agent', () =>
    recorder.requests.find((r) => r.path === '/health'), { timeout: 60000 }).catch(() => null);
  if (!probe && !isolated && recorder.port !== AGENT_PORTS[0]) {
    // Another program holds a lower agent port on this shared network; the page talks to it.
    skipAgentCheck = true;
  } else {
    checks.ok('the page reached the agent stand-in', probe !== null);
    checks.equal('page requests carry the asset origin', probe?.headers.origin, 'velumo://localhost');
    const withToken = await waitFor('a request carrying X-IPC-Token', () =>
      recorder.requests.find((r) => r.headers['x-ipc-token'] !== undefined), { timeout: 60000 })
      .catch(() => null);
    checks.equal('the token from the file reaches the agent', withToken?.headers['x-ipc-token'], token);
  }

  const shot = path.join(args.work, 'real-build.png');
  // The web view's area (below the menu bar): blank is one flat colour, the UI has text and icons.
  const colours = await waitFor('the page to be drawn', () => {
    const n = x.screenshot(main, shot, 40);
    return n > 16 && n;
  }, { timeout: 30000, interval: 1000 }).catch(() => x.screenshot(main, shot, 40));
  checks.ok('the screenshot shows a rendered page', colours > 16, `${colours} colours in ${shot}`);
  const bodyErrors = /Could not|Error loading|cannot be displayed/i.test(host.output());
  checks.ok('no load errors from the host', !bodyErrors, host.output());

  if (sessionBus) {
    await checkSecondLaunch(main);
  } else {
    checks.ok('dbus-run-session is there for the second-launch check', false);
  }

  x.key(main, 'ctrl+q');
  checks.equal('Quit ends the program',
    await withTimeout(host.exited, 30000, 'the host to quit'), { code: 0, signal: null });
} catch (error) {
  checks.ok('test ran to the end', false, `${error.stack}\n--- host output:\n${host?.output() ?? ''}`);
} finally {
  for (const cleanup of cleanups) await cleanup();
}
const status = checks.finish();
if (status === 0 && skipAgentCheck) {
  console.log(`SKIP: port ${AGENT_PORTS[0]} is held by another program and no private network ` +
    'was available, so the agent check could not be made (the window checks passed).');
  process.exit(SKIP);
}
process.exit(status);
