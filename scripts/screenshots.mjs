// Takes the README's pictures from the real window of the demo build: the substitute agent with
// the demo scenario and its clock stopped, the dashboard window under a private X server at
// 1024x768, driven with the pointer as a person would, each picture cut out of the screen.
//
//   node scripts/screenshots.mjs [build-dir] [output-dir]    (scripts/screenshots.sh runs it)
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  makeUserEnv, sleep, startHost, startXvfb, stopProcess, waitFor, x11,
} from '../e2e/window/lib/harness.mjs';

const root = fileURLToPath(new URL('..', import.meta.url));
const buildDir = path.resolve(root, process.argv[2] ?? 'build/demo');
const outDir = path.resolve(root, process.argv[3] ?? 'docs/screenshots');
const work = path.join(buildDir, 'screenshots-run');
// The demo build reads its token here (CMakePresets.json).
const tokenPath = path.join(buildDir, 'run', 'ipc.token');
const agentBinary = path.join(buildDir, 'agent-sim', 'velumo-agent-sim');
const hostBinary = path.join(buildDir, 'host', 'velumo-dashboard');

// Where the controls are in the 1024x768 window at the demo's fixed seed: the page starts below
// the menu bar; the rail, the header and the title rows have fixed places at this size.
const MENU_BAR = 25;
const AT = {
  theme: [952, MENU_BAR + 24],
  railDashboard: [24, MENU_BAR + 80],
  railConfiguration: [24, MENU_BAR + 144],
  railSignIn: [24, MENU_BAR + 176],
  search: [300, MENU_BAR + 390],
  firstRow: [300, MENU_BAR + 492],
  logIn: [142, MENU_BAR + 240],
  // On the header's empty middle: off the rail, which widens over the page while the pointer is
  // on it, and off anything that shows a hover look.
  away: [400, MENU_BAR + 24],
  // Below the table, where the wheel scrolls the page rather than the detail panel.
  belowTable: [300, MENU_BAR + 700],
};

for (const binary of [agentBinary, hostBinary]) {
  if (!fs.existsSync(binary)) {
    console.error(`${binary} is missing: build the demo first (make build-demo).`);
    process.exit(1);
  }
}

async function startAgent() {
  fs.rmSync(tokenPath, { force: true });
  const child = spawn(agentBinary, [
    '--port', '19400', '--scenario', 'demo', '--seed', '1', '--speed', '0', '--token-file', tokenPath,
    '--data-dir', path.join(work, 'agent-data'),
  ], { stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  child.stderr.on('data', (c) => (log += c));
  await waitFor('the agent to listen', () => log.includes('listening on'), { timeout: 30000 });
  const token = fs.readFileSync(tokenPath, 'utf8').trim();
  const call = async (route) => (await fetch(`http://127.0.0.1:19400${route}`, { headers: { 'X-IPC-Token': token } })).json();
  return { call, stop: () => stopProcess(child) };
}

fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(work, { recursive: true });
fs.mkdirSync(outDir, { recursive: true });
const xvfb = await startXvfb();
const x = x11(xvfb.display);
const { env } = makeUserEnv(path.join(work, 'user'), xvfb.display);
const cleanups = [() => xvfb.stop()];
const taken = [];
let failed = false;

try {
  const agent = await startAgent();
  cleanups.unshift(() => agent.stop());
  const host = startHost(hostBinary, env);
  cleanups.unshift(() => host.stop());
  const main = await waitFor('the main window', () => x.visibleWindows(host.pid).find((id) => x.name(id) === 'Velumo Dashboard'));
  const size = x.geometry(main);
  if (size.width !== 1024 || size.height !== 768) throw new Error(`the window is ${size.width}x${size.height}`);
  const origin = x.position(main);
  const xdotool = (...words) => x.pointer(words.map(String));
  const click = ([left, top]) => {
    xdotool('mousemove', origin.left + left, origin.top + top, 'click', '1');
    xdotool('mousemove', origin.left + AT.away[0], origin.top + AT.away[1]);
  };
  const scrollDown = (steps) => {
    xdotool('mousemove', origin.left + AT.belowTable[0], origin.top + AT.belowTable[1]);
    for (let i = 0; i < steps; i++) xdotool('click', '5');
  };
  const shot = (name) => {
    const file = path.join(outDir, `${name}.png`);
    const colours = x.screenshot(main, file, MENU_BAR);
    if (colours < 16) throw new Error(`${name}: the window looks empty (${colours} colours)`);
    taken.push(file);
  };

  // Drawn and connected: the page has its data once the header's tag and the tiles are in.
  const probe = path.join(work, 'probe.png');
  await waitFor('the page to be drawn', () => x.screenshot(main, probe, MENU_BAR) > 64, { timeout: 60000, interval: 500 });
  await sleep(3000);
  shot('dashboard-light');

  click(AT.theme);
  await sleep(1500);
  shot('dashboard-dark');
  click(AT.theme);
  await sleep(1000);

  // A failed series shows the panel at its fullest: its error, the retry and the deliveries.
  const [failedSeries] = (await agent.call('/series?state=DELIVERY_FAILED&limit=1')).items;
  click(AT.search);
  xdotool('type', '--delay', '20', failedSeries.series_uid);
  await sleep(1000);
  click(AT.firstRow);
  await sleep(2000);
  scrollDown(6);
  await sleep(1000);
  shot('series-detail');

  click(AT.railConfiguration);
  await sleep(2500);
  shot('configuration');

  click(AT.railSignIn);
  await sleep(2500);
  click(AT.logIn);
  await sleep(2500);
  shot('sign-in');
} catch (error) {
  failed = true;
  console.error(error.stack);
} finally {
  for (const cleanup of cleanups) await cleanup();
}
for (const file of taken) console.log(`wrote ${path.relative(root, file)}`);
process.exit(failed ? 1 : 0);
