// Window test of the diagnostics page in the real build against the substitute agent, under a
// private X server: exports land in the download folder under the dated name without
// overwriting each other, and the purge's confirmation and message are the host's own dialogs.
//
//   node diagnostics-window.test.mjs --host <exe> --agent <exe> --token-path <file> --build-dir <dir> --work <dir>
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {
  Checks, agentWindowTest, makeUserEnv, sleep, startHost, startXvfb, stopProcess, waitFor, x11,
} from './lib/harness.mjs';

const { args, tokenPath } = agentWindowTest(import.meta.url);

// Where the page draws its controls in the 1024x768 window: the web view starts below the
// menu bar (MENU_BAR px); the rail and the two cards have fixed places at this size.
const MENU_BAR = 25;
const AT = {
  railDiagnostics: [24, MENU_BAR + 240],
  exportButton: [180, MENU_BAR + 270],
  purgeButton: [650, MENU_BAR + 270],
  // Off the rail, which widens over the page while the pointer is on it.
  away: [600, MENU_BAR + 650],
};

async function startAgent() {
  fs.rmSync(tokenPath, { force: true });
  const child = spawn(args.agent, [
    '--port', '19400', '--scenario', 'demo', '--speed', '0', '--token-file', tokenPath,
    '--data-dir', path.join(args.work, 'agent-data'),
  ], { stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  child.stderr.on('data', (c) => (log += c));
  await waitFor('the agent to listen', () => log.includes('listening on'), { timeout: 30000 });
  const token = fs.readFileSync(tokenPath, 'utf8').trim();
  const call = async (route, init = {}) => {
    const reply = await fetch(`http://127.0.0.1:19400${route}`, { ...init, headers: { 'X-IPC-Token': token } });
    return reply.json();
  };
  return { child, call, stop: () => stopProcess(child) };
}

const checks = new Checks();
fs.rmSync(args.work, { recursive: true, force: true });
fs.mkdirSync(args.work, { recursive: true });
const xvfb = await startXvfb();
const x = x11(xvfb.display);
const { env, dirs } = makeUserEnv(path.join(args.work, 'user'), xvfb.display);
const cleanups = [() => xvfb.stop()];
let host;

const xdotool = (...words) => spawnSync('xdotool', words.map(String), { env: { ...process.env, DISPLAY: xvfb.display } });
const click = ([left, top]) => xdotool('mousemove', left, top, 'click', 1);
const shot = (name, id) => x.screenshot(id, path.join(args.work, `${name}.png`));
const otherWindow = (main) => x.visibleWindows(host.pid).find((id) => id !== main);
const utcDates = () => [new Date(Date.now() - 60000), new Date(Date.now() + 60000)].map((d) => d.toISOString().slice(0, 10));
const zipEntries = (file) =>
  spawnSync('unzip', ['-Z1', file], { encoding: 'utf8' }).stdout.trim().split('\n').sort();

try {
  const agent = await startAgent();
  cleanups.unshift(() => agent.stop());
  host = startHost(args.host, env);
  cleanups.unshift(() => host.stop());
  const main = await waitFor('the main window', () =>
    x.visibleWindows(host.pid).find((id) => x.name(id) === 'Velumo Dashboard'));
  // Drawn and connected: the header's green tag is among the colours once the agent answered.
  await waitFor('the page to be drawn', () => shot('start', main) > 16, { timeout: 30000, interval: 500 });
  await sleep(2000);

  click(AT.railDiagnostics);
  xdotool('mousemove', ...AT.away);
  await sleep(1500);
  shot('diagnostics', main);

  // ---- Export, twice -------------------------------------------------------------------------
  click(AT.exportButton);
  const first = await waitFor('the first archive in the download folder', () =>
    fs.readdirSync(dirs.downloads).find((n) => n.endsWith('.zip') && fs.statSync(path.join(dirs.downloads, n)).size > 0),
  { timeout: 30000 }).catch(() => null);
  checks.ok('the export lands in the download folder under the dated name',
    utcDates().some((d) => first === `velumo-diagnostics-${d}.zip`), `${first} in ${dirs.downloads}`);
  if (first) {
    const firstFile = path.join(dirs.downloads, first);
    await sleep(500);
    const firstBytes = fs.readFileSync(firstFile);
    checks.equal('the archive holds the agent\'s files', zipEntries(firstFile),
      ['config.json', 'logs/agent.log', 'manifest.json', 'state.json']);

    await sleep(1500); // the button is usable again
    click(AT.exportButton);
    const second = first.replace(/\.zip$/, ' (1).zip');
    const secondFile = path.join(dirs.downloads, second);
    const arrived = await waitFor('the second archive', () => fs.existsSync(secondFile) && fs.statSync(secondFile).size > 0,
      { timeout: 30000 }).catch(() => false);
    checks.ok('a second export is saved beside the first as " (1)"', arrived, fs.readdirSync(dirs.downloads).join(', '));
    if (arrived) await sleep(500);
    checks.ok('the first archive is not overwritten', fs.readFileSync(firstFile).equals(firstBytes));
    checks.equal('the second archive is whole', arrived ? zipEntries(secondFile) : null,
      ['config.json', 'logs/agent.log', 'manifest.json', 'state.json']);
  }

  // ---- Purge: Cancel, then OK ----------------------------------------------------------------
  const delivered = async () => (await agent.call('/series?state=DELIVERED&limit=1')).total;
  const before = await delivered();
  checks.ok('the demo has delivered series to purge', before > 0, String(before));

  click(AT.purgeButton);
  const confirmBox = await waitFor('the confirmation', () => otherWindow(main), { timeout: 15000 }).catch(() => null);
  checks.ok('the purge asks through a native dialog of the host', confirmBox !== null);
  if (confirmBox) {
    const size = x.geometry(confirmBox);
    checks.ok('the confirmation is its own window, not a page overlay', size.width < 1024 && size.height < 768,
      JSON.stringify(size));
    shot('purge-confirm', confirmBox);
    x.key(confirmBox, 'Escape');
    await waitFor('the confirmation to close', () => !otherWindow(main), { timeout: 15000 });
    await sleep(1000);
    checks.equal('Cancel purges nothing', await delivered(), before);
  }

  click(AT.purgeButton);
  const again = await waitFor('the confirmation', () => otherWindow(main), { timeout: 15000 }).catch(() => null);
  if (again) {
    x.key(again, 'Return');
    const messageBox = await waitFor('the message box', () => {
      const id = otherWindow(main);
      return id && id !== again ? id : null;
    }, { timeout: 15000 }).catch(() => null);
    checks.ok('the purge reports through a native message box of the host', messageBox !== null);
    checks.equal('OK purges the delivered series', await delivered(), 0);
    if (messageBox) {
      shot('purge-message', messageBox);
      x.key(messageBox, 'Return');
      await waitFor('the message box to close', () => !otherWindow(main), { timeout: 15000 }).catch(() => null);
    }
  } else {
    checks.ok('the second purge asks again', false);
  }
  shot('end', main);
} catch (error) {
  checks.ok('test ran to the end', false, `${error.stack}\n--- host output:\n${host?.output() ?? ''}`);
} finally {
  for (const cleanup of cleanups) await cleanup();
}
process.exit(checks.finish());
