// What the window tests and the start-up benchmark share: an isolated loopback network, a
// private X server, a throwaway user environment, the host process and X window helpers.
import { spawn, spawnSync, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const SKIP = 77; // CTest's SKIP_RETURN_CODE for these tests

export function parseArgs(argv = process.argv.slice(2)) {
  const args = {};
  for (let i = 0; i < argv.length; i += 2) {
    if (!argv[i].startsWith('--')) throw new Error(`unexpected argument ${argv[i]}`);
    args[argv[i].slice(2)] = argv[i + 1];
  }
  return args;
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls until `probe` returns a truthy value; generous time-outs, since the machine may be slow.
export async function waitFor(what, probe, { timeout = 60000, interval = 100 } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out after ${timeout} ms waiting for ${what}`);
    await sleep(interval);
  }
}

export function withTimeout(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out after ${ms} ms waiting for ${what}`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

// Re-runs this script in a private network namespace with only a loopback interface, so the
// recorder can take the agent's ports even while other agents run on the machine. Returns false
// when that is not possible (no privilege, no `unshare`/`ip`); the caller then shares the network.
export function runIsolated(scriptUrl) {
  if (process.env.VELUMO_WINDOW_NETNS === '1') return false;
  const probe = spawnSync('unshare', ['-n', 'sh', '-c', 'ip link set lo up'], { stdio: 'ignore' });
  if (probe.error || probe.status !== 0) return false;
  const child = spawnSync(
    'unshare',
    ['-n', 'sh', '-c', 'ip link set lo up && exec "$@"', 'sh', process.execPath,
     fileURLToPath(scriptUrl), ...process.argv.slice(2)],
    { stdio: 'inherit', env: { ...process.env, VELUMO_WINDOW_NETNS: '1' } },
  );
  process.exit(child.status ?? 1);
}

// Re-runs this script under a private session bus of its own (dbus-run-session), inside the
// private network the caller is in. Returns false when dbus-run-session is missing.
export function runInSessionBus(scriptUrl) {
  if (process.env.VELUMO_WINDOW_BUS === '1') return true;
  const probe = spawnSync('dbus-run-session', ['--version'], { stdio: 'ignore' });
  if (probe.error || probe.status !== 0) return false;
  const child = spawnSync(
    'dbus-run-session',
    ['--', process.execPath, fileURLToPath(scriptUrl), ...process.argv.slice(2)],
    { stdio: 'inherit', env: { ...process.env, VELUMO_WINDOW_BUS: '1' } },
  );
  process.exit(child.status ?? 1);
}

// The set-up of a test that runs the real build against the substitute agent: a private network
// (the agent ports must be its own) and the token file the build reads inside the build folder.
// Exits with SKIP when either is not possible; returns the arguments and the token path.
export function agentWindowTest(scriptUrl) {
  runIsolated(scriptUrl);
  if (process.env.VELUMO_WINDOW_NETNS !== '1') {
    console.log('SKIP: no private network namespace; the agent ports may belong to another program.');
    process.exit(SKIP);
  }
  const args = parseArgs();
  const tokenPath = path.resolve(args['token-path']);
  if (!tokenPath.startsWith(path.resolve(args['build-dir']) + path.sep)) {
    console.log(`SKIP: the token path ${tokenPath} is not inside the build folder.`);
    process.exit(SKIP);
  }
  return { args, tokenPath };
}

export async function startXvfb() {
  // -noreset: the server must not reset between the host's exit and the next start.
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1200x24', '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let log = '';
  child.stderr.on('data', (c) => (log += c));
  const display = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`Xvfb did not start:\n${log}`)), 30000);
    child.stdio[3].on('data', (c) => {
      out += c;
      if (out.includes('\n')) {
        clearTimeout(timer);
        resolve(`:${out.trim()}`);
      }
    });
    child.on('exit', (code) => reject(new Error(`Xvfb exited with ${code}:\n${log}`)));
  });
  return { display, stop: () => stopProcess(child) };
}

// A fresh HOME with its own XDG folders: data (web storage), cache, downloads, and a throwaway
// default browser for http/https that only writes each URL it gets to a log. Without
// `sessionBus` (an address) the programs get no session bus.
export function makeUserEnv(root, display, { sessionBus } = {}) {
  fs.rmSync(root, { recursive: true, force: true });
  const home = path.join(root, 'home');
  const dirs = {
    home,
    config: path.join(home, '.config'),
    data: path.join(home, '.local', 'share'),
    cache: path.join(home, '.cache'),
    runtime: path.join(root, 'runtime'),
    downloads: path.join(home, 'Received files'),
    browserLog: path.join(root, 'browser.log'),
  };
  for (const d of [dirs.config, dirs.data, dirs.cache, dirs.runtime, dirs.downloads]) {
    fs.mkdirSync(d, { recursive: true, mode: 0o700 });
  }
  fs.writeFileSync(
    path.join(dirs.config, 'user-dirs.dirs'),
    `XDG_DOWNLOAD_DIR="$HOME/Received files"\n`,
  );
  const browser = path.join(root, 'record-url');
  fs.writeFileSync(browser, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${dirs.browserLog}'\n`, { mode: 0o755 });
  const applications = path.join(dirs.data, 'applications');
  fs.mkdirSync(applications, { recursive: true });
  // It also claims the types the tests' refused URLs would open with, so a wrong hand-off
  // shows up in the log instead of starting some other program.
  const types = ['x-scheme-handler/http', 'x-scheme-handler/https', 'x-scheme-handler/mailto',
    'x-scheme-handler/velumo', 'x-scheme-handler/file', 'text/plain', 'application/octet-stream'];
  fs.writeFileSync(
    path.join(applications, 'velumo-test-browser.desktop'),
    [
      '[Desktop Entry]',
      'Type=Application',
      'Name=Window test browser',
      `Exec=${browser} %u`,
      `MimeType=${types.join(';')};`,
      'NoDisplay=true',
      '',
    ].join('\n'),
  );
  fs.writeFileSync(
    path.join(dirs.config, 'mimeapps.list'),
    `[Default Applications]\n${types.map((t) => `${t}=velumo-test-browser.desktop\n`).join('')}`,
  );
  const env = {
    PATH: process.env.PATH,
    LANG: 'C.UTF-8',
    HOME: home,
    DISPLAY: display,
    XDG_CONFIG_HOME: dirs.config,
    XDG_DATA_HOME: dirs.data,
    XDG_CACHE_HOME: dirs.cache,
    XDG_RUNTIME_DIR: dirs.runtime,
    XDG_DATA_DIRS: '/usr/local/share:/usr/share',
    // Without one, nothing may depend on a session bus, and none gets auto-launched.
    DBUS_SESSION_BUS_ADDRESS: sessionBus ?? `unix:path=${path.join(root, 'no-session-bus')}`,
    NO_AT_BRIDGE: '1',
  };
  // A sanitizer build of the host reads its options (and leak suppressions) from these.
  for (const name of ['ASAN_OPTIONS', 'LSAN_OPTIONS', 'UBSAN_OPTIONS']) {
    if (process.env[name] !== undefined) env[name] = process.env[name];
  }
  return { env, dirs };
}

// Every running process's children, by parent id, read from /proc.
export function processesByParent() {
  const byParent = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!byParent.has(ppid)) byParent.set(ppid, []);
      byParent.get(ppid).push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return byParent;
}

export function startHost(executable, env) {
  const child = spawn(executable, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (c) => (output += c));
  child.stderr.on('data', (c) => (output += c));
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return { child, pid: child.pid, exited, output: () => output, stop: () => stopProcess(child) };
}

export async function stopProcess(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const gone = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
  await gone;
  clearTimeout(timer);
}

export function x11(display) {
  const env = { ...process.env, DISPLAY: display };
  // Every X tool call is bounded, so a stuck one fails the test instead of hanging it.
  const limits = { env, timeout: 15000, killSignal: 'SIGKILL', maxBuffer: 256 * 1024 * 1024 };
  const run = (cmd, args) => {
    const r = spawnSync(cmd, args, { ...limits, encoding: 'utf8' });
    return r.status === 0 ? r.stdout : '';
  };
  return {
    visibleWindows: (pid) =>
      run('xdotool', ['search', '--onlyvisible', '--pid', String(pid)])
        .split('\n')
        .filter(Boolean),
    name: (id) => run('xdotool', ['getwindowname', id]).trim(),
    named: (name) => run('xdotool', ['search', '--onlyvisible', '--name', `^${name}$`])
      .split('\n')
      .filter(Boolean),
    focus: (id) => run('xdotool', ['windowfocus', '--sync', id]) !== null,
    // The sizes of the icon images the window carries (_NET_WM_ICON), e.g. ['16x16', '32x32'].
    iconSizes: (id) => [...run('xprop', ['-id', id, '_NET_WM_ICON']).matchAll(/Icon \((\d+) x (\d+)\)/g)]
      .map((m) => `${m[1]}x${m[2]}`),
    focused: () => run('xdotool', ['getwindowfocus', '-f']).trim(),
    // The screen's top-level windows, bottom to top (xwininfo lists the top one first).
    stacking: () => [...run('xwininfo', ['-root', '-children']).matchAll(/^\s+(0x[0-9a-f]+)/gm)]
      .map((m) => String(parseInt(m[1], 16)))
      .reverse(),
    position: (id) => {
      const info = run('xwininfo', ['-id', id]);
      const value = (re) => Number(re.exec(info)?.[1]);
      return {
        left: value(/Absolute upper-left X:\s+(-?\d+)/), top: value(/Absolute upper-left Y:\s+(-?\d+)/),
        width: value(/Width: (\d+)/), height: value(/Height: (\d+)/),
      };
    },
    // Pointer moves and buttons through XTEST, as a person would make them.
    pointer: (commands) => spawnSync('xdotool', commands, limits).status === 0,
    geometry: (id) => {
      const info = run('xwininfo', ['-id', id]);
      const width = Number(/Width: (\d+)/.exec(info)?.[1]);
      const height = Number(/Height: (\d+)/.exec(info)?.[1]);
      return { width, height };
    },
    // Focus explicitly (there is no window manager) and type through XTEST.
    key: (id, key) => {
      run('xdotool', ['windowfocus', '--sync', id]);
      return spawnSync('xdotool', ['key', '--clearmodifiers', key], limits).status === 0;
    },
    // The web view draws through its own compositing surface, which a capture of the window
    // alone misses: capture the screen and cut the window out. Returns the number of colours in
    // the window below `skipTop` pixels (the menu bar).
    screenshot: (id, file, skipTop = 0) => {
      const info = run('xwininfo', ['-id', id]);
      const left = Number(/Absolute upper-left X:\s+(-?\d+)/.exec(info)?.[1]);
      const top = Number(/Absolute upper-left Y:\s+(-?\d+)/.exec(info)?.[1]);
      const width = Number(/Width: (\d+)/.exec(info)?.[1]);
      const height = Number(/Height: (\d+)/.exec(info)?.[1]);
      execFileSync('import', ['-window', 'root', '-crop', `${width}x${height}+${left}+${top}`, '+repage', file], limits);
      const region = `${width}x${height - skipTop}+0+${skipTop}`;
      return Number(execFileSync('convert', [file, '-crop', region, '+repage', '-format', '%k', 'info:'],
        { ...limits, encoding: 'utf8' }));
    },
  };
}

// Collects failed checks so one run reports every fault, not only the first.
export class Checks {
  constructor() {
    this.failures = [];
  }
  equal(what, actual, expected) {
    const a = JSON.stringify(actual);
    const e = JSON.stringify(expected);
    if (a !== e) this.failures.push(`${what}: got ${a}, expected ${e}`);
    else console.log(`ok - ${what}`);
  }
  ok(what, condition, detail = '') {
    if (!condition) this.failures.push(`${what}${detail ? `: ${detail}` : ''}`);
    else console.log(`ok - ${what}`);
  }
  finish() {
    if (this.failures.length) {
      console.error(`\n${this.failures.length} check(s) failed:\n- ${this.failures.join('\n- ')}`);
      return 1;
    }
    console.log('\nall checks passed');
    return 0;
  }
}
