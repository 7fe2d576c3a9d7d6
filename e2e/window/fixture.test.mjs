// Window test against the fixture build of the host: bridge, content policy, dialogs, navigation
// and browser hand-off, file drops, downloads, persistent storage and a page whose web process
// dies, under a private X server.
//
//   node fixture.test.mjs --host <exe> --drag-source <exe> --token-path <file>
//                         --port <recorder port> --work <dir>
import { spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { startRecorder } from './lib/recorder.mjs';
import {
  Checks, makeUserEnv, parseArgs, processesByParent, runIsolated, sleep, startHost, startXvfb,
  stopProcess, waitFor, withTimeout, x11,
} from './lib/harness.mjs';

runIsolated(import.meta.url);
const args = parseArgs();
const checks = new Checks();
const token = crypto.randomBytes(32).toString('hex').toUpperCase().replace(/^(.{10})/, (m) => m.toLowerCase());
fs.mkdirSync(path.dirname(args['token-path']), { recursive: true });
fs.writeFileSync(args['token-path'], `${token}\r\n`);

const xvfb = await startXvfb();
const x = x11(xvfb.display);
const { env, dirs } = makeUserEnv(args.work, xvfb.display);
const recorder = await startRecorder({ ports: [Number(args.port)] });
const cleanups = [() => recorder.stop(), () => xvfb.stop()];
const hosts = [];

async function mainWindow(host) {
  return waitFor('the main window', () => {
    const ids = x.visibleWindows(host.pid);
    return ids.find((id) => x.name(id) === 'Velumo Dashboard' && x.geometry(id).width === 1024);
  });
}

async function answerDialog(host, main, key) {
  const dialog = await waitFor('a dialog window', () =>
    x.visibleWindows(host.pid).find((id) => id !== main),
  );
  x.key(dialog, key);
  return dialog;
}

// Drags `uri` from a helper window onto the middle of `target`, through the X server's pointer.
async function dragOnto(target, uri) {
  const helper = spawn(args['drag-source'], [uri, '1250', '100'],
    { env: { ...env }, stdio: ['ignore', 'pipe', 'inherit'] });
  let out = '';
  helper.stdout.on('data', (c) => (out += c));
  try {
    await waitFor('the drag source window', () => out.includes('ready'), { timeout: 30000 });
    const { left, top, width, height } = x.position(target);
    const steps = [[1350, 200], [1330, 210], [1300, 220], [1100, 300],
      [left + width / 2 + 40, top + height / 2], [left + width / 2, top + height / 2]];
    x.pointer(['mousemove', '1350', '200', 'mousedown', '1']);
    for (const [px, py] of steps) {
      x.pointer(['mousemove', String(Math.round(px)), String(Math.round(py))]);
      await sleep(150);
    }
    x.pointer(['mouseup', '1']);
    await waitFor('the drag to end', () => /drop (accepted|refused)/.test(out), { timeout: 30000 });
    return /drop (accepted|refused)/.exec(out)[0];
  } finally {
    await stopProcess(helper);
  }
}

// The web engine's page process among the children of `pid`, or null.
function webProcessOf(pid) {
  const comm = (child) => {
    try {
      return fs.readFileSync(`/proc/${child}/comm`, 'utf8').trim();
    } catch {
      return null; // gone meanwhile
    }
  };
  return (processesByParent().get(pid) ?? []).find((child) => comm(child) === 'WebKitWebProces') ?? null;
}

const reportOf = (step, timeout = 60000) =>
  waitFor(`the page's "${step}" report`, () => recorder.report(step), { timeout });

try {
  // ---- First run ---------------------------------------------------------------------------
  const host = startHost(args.host, env);
  hosts.push(host);
  cleanups.unshift(() => host.stop());
  const main = await mainWindow(host);
  checks.equal('main window size', x.geometry(main), { width: 1024, height: 768 });

  const page = await reportOf('page');
  checks.equal('page origin', page.origin, 'velumo://localhost');
  checks.equal('page location', page.location, 'velumo://localhost/index.html');
  checks.equal('secure context', page.secureContext, true);
  checks.equal('inline script allowed by its hash', page.inlineScript, true);
  checks.equal('injected inline script blocked', page.injectedScript, false);
  checks.equal('inline style element applies', page.inlineStyle, 'rgb(10, 20, 30)');
  checks.equal('style attribute applies', page.styleAttribute, 'rgb(1, 2, 3)');
  checks.ok('policy extended with the inline script hash',
    /^default-src 'self' 'sha256-[A-Za-z0-9+/]+=*'; connect-src 'self' http:\/\/127\.0\.0\.1:\* /.test(page.policy ?? ''),
    page.policy);
  checks.ok("style-src keeps 'unsafe-inline' without hashes",
    (page.policy ?? '').includes("; style-src 'self' 'unsafe-inline'; img-src"), page.policy);
  checks.equal('missing file falls back to index.html', page.missing,
    { status: 200, type: 'text/html', isIndex: true, policy: true });
  const reportRequest = recorder.requests.find((r) => r.path === '/report');
  checks.equal('requests carry the page origin', reportRequest?.headers.origin, 'velumo://localhost');

  const bridge = await reportOf('bridge');
  checks.equal('bridge global', {
    type: bridge.type, frozen: bridge.frozen, writable: bridge.writable,
    configurable: bridge.configurable, replaced: bridge.replaced, original: bridge.invokeIsOriginal,
  }, { type: 'object', frozen: true, writable: false, configurable: false, replaced: false, original: true });
  checks.equal('get_ipc_token returns the file token', bridge.results.get_ipc_token, { ok: true, value: token });
  checks.equal('Get_ipc_token', bridge.results.Get_ipc_token, { ok: false, value: 'Command Get_ipc_token not found' });
  checks.equal('get_ipc_tokenx', bridge.results.get_ipc_tokenx, { ok: false, value: 'Command get_ipc_tokenx not found' });
  checks.equal('updater check', bridge.results['plugin:updater|check'],
    { ok: false, value: 'Command plugin:updater|check not allowed by ACL' });
  checks.equal('window command', bridge.results['plugin:window|set_title'],
    { ok: false, value: 'Command plugin:window|set_title not allowed by ACL' });
  checks.equal("updater's script API", bridge.results['updater.check()'],
    { ok: false, value: 'Command plugin:updater|check not allowed by ACL' });
  checks.equal('without a session bus, notifications are unavailable', bridge.results.notification,
    { ok: false, value: 'Desktop notifications are not available' });

  await reportOf('confirm-cancel-open');
  await answerDialog(host, main, 'Escape');
  checks.equal('confirm answered Cancel', (await reportOf('confirm-cancel')).result, false);
  await reportOf('confirm-ok-open');
  await answerDialog(host, main, 'Return');
  checks.equal('confirm answered OK', (await reportOf('confirm-ok')).result, true);

  await reportOf('alert-open');
  const alertBox = await waitFor('the alert box', () => x.visibleWindows(host.pid).find((id) => id !== main));
  await sleep(1500); // the page must still be waiting
  checks.ok('alert blocks the page until dismissed', !recorder.report('alert-closed'));
  x.key(alertBox, 'Return');
  await reportOf('alert-closed');
  checks.ok('alert box gone', !x.visibleWindows(host.pid).includes(alertBox));

  const handoff = await reportOf('handoff-sent');
  const expectedUrls = [
    'https://example.invalid/from-link?x=1', 'https://example.invalid/from-window-open',
    'https://example.invalid/plain-link', 'https://example.invalid/form?q=query',
    `http://127.0.0.1:${recorder.port}/foreign`,
  ];
  const browserLines = () => (fs.existsSync(dirs.browserLog)
    ? fs.readFileSync(dirs.browserLog, 'utf8').split('\n').filter(Boolean) : []);
  await waitFor('the http(s) URLs at the default browser', () =>
    expectedUrls.every((u) => browserLines().includes(u)), { timeout: 30000 }).catch(() => null);
  await sleep(1000); // let a wrong launch show up, if one was made
  checks.equal('only http(s) URLs reach the browser, once each', [...browserLines()].sort(),
    [...expectedUrls].sort());
  checks.equal('page stays after hand-off and refused navigations',
    { location: handoff.location, title: handoff.title },
    { location: 'velumo://localhost/index.html', title: 'Velumo window fixture' });
  checks.equal('no second window', x.visibleWindows(host.pid), [main]);
  checks.ok('a page of another origin never loads in the window',
    !recorder.requests.some((r) => r.path === '/foreign') && !recorder.report('foreign'));
  // (WebKit itself stops links to file: from this page before the host is asked, and the
  // content policy stops javascript: addresses.)
  const refusals = host.output().split('\n').filter((l) => l.includes('refused to open'));
  for (const url of ['mailto:someone@example.invalid', 'file:///etc/hosts',
    'data:text/html,<p>left the application</p>', 'velumo://elsewhere/index.html']) {
    checks.ok(`refusal of ${url} on standard error`, refusals.some((l) => l.endsWith(` ${url}`)),
      refusals.join(' | '));
  }
  checks.ok('a new window of the page itself is refused on standard error',
    refusals.some((l) => l.endsWith('new window for velumo://localhost/index.html')), refusals.join(' | '));

  // A file dropped on the window: the drag ends refused and the page never hears of it.
  await reportOf('drop-ready');
  const dropped = path.join(args.work, 'dropped file.txt');
  fs.writeFileSync(dropped, 'dropped on the window');
  const drop = await dragOnto(main, `file://${encodeURI(dropped)}`);
  checks.equal('a dropped file is refused', drop, 'drop refused');
  recorder.allow('drop-done');
  const afterDrop = await reportOf('drop-done');
  checks.equal('the page sees no drag and stays', afterDrop,
    { ...afterDrop, seen: [], location: 'velumo://localhost/index.html' });

  const diagnostics = 'velumo-diagnostics-2026-01-31.zip';
  const downloaded = (name, content) => {
    const file = path.join(dirs.downloads, name);
    return fs.existsSync(file) && fs.readFileSync(file, 'utf8') === content;
  };
  await reportOf('download-1');
  await waitFor('the first download', () => downloaded(diagnostics, 'first download'));
  recorder.allow('download-2');
  await reportOf('download-2');
  await waitFor('the second download beside the first',
    () => downloaded('velumo-diagnostics-2026-01-31 (1).zip', 'second download'));
  checks.ok('a second download of the same name does not overwrite the first',
    downloaded(diagnostics, 'first download'));
  recorder.allow('download-3');
  await reportOf('download-3');
  const outside = await waitFor('the download with a path in its name', () =>
    fs.readdirSync(dirs.downloads).find((n) => downloaded(n, 'must stay in the download folder')));
  checks.ok('a path in the suggested name stays in the download folder',
    fs.readdirSync(dirs.downloads).length === 3 && !fs.existsSync(path.join(dirs.home, 'outside.txt')) &&
      !fs.existsSync(path.join(args.work, 'outside.txt')), outside);
  const stored = await reportOf('stored');

  // Close Window (Ctrl+W) ends the program: its last window is gone.
  x.key(main, 'ctrl+w');
  const firstExit = await withTimeout(host.exited, 30000, 'the host to exit after Close Window');
  checks.equal('first run exits cleanly', firstExit, { code: 0, signal: null });

  // ---- Second run: local storage survived ----------------------------------------------------
  const again = startHost(args.host, env);
  hosts.push(again);
  cleanups.unshift(() => again.stop());
  const againWindow = await mainWindow(again);
  const restarted = await reportOf('restarted');
  checks.equal('local storage survives a restart', restarted.stored, stored.value);

  // The page's web process dies (as in a crash): the window loads its page again by itself
  // rather than staying empty, and says so on standard error.
  const webProcess = webProcessOf(again.pid);
  checks.ok('the host runs its page in a web process of its own', webProcess !== null);
  if (webProcess !== null) process.kill(webProcess, 'SIGKILL');
  const reloaded = await waitFor('the page loaded again after its process died', () =>
    recorder.reports.filter((r) => r.step === 'restarted')[1], { timeout: 30000 });
  checks.equal('after its process died the same page is back in the same window',
    { location: reloaded.location, window: x.visibleWindows(again.pid).includes(againWindow) },
    { location: restarted.location, window: true });
  checks.ok('the ended process is on standard error',
    /the web process of window main (crashed|was ended); loading its page again$/m.test(again.output()),
    again.output());

  // Without a session bus there is no running instance to hand over to: a further launch runs
  // on its own, with its own window.
  const third = startHost(args.host, env);
  hosts.push(third);
  cleanups.unshift(() => third.stop());
  const thirdWindow = await mainWindow(third);
  checks.ok('without a session bus another launch opens its own window',
    thirdWindow !== againWindow && x.visibleWindows(again.pid).includes(againWindow));
  x.key(thirdWindow, 'ctrl+q');
  checks.equal('the other launch quits on its own',
    await withTimeout(third.exited, 30000, 'the other launch to quit'), { code: 0, signal: null });
  x.key(againWindow, 'ctrl+q');
  checks.equal('Quit ends the program', await withTimeout(again.exited, 30000, 'the host to quit'),
    { code: 0, signal: null });
  const fixtureError = recorder.report('fixture-error');
  checks.ok('fixture page ran without errors', !fixtureError, fixtureError?.message);
} catch (error) {
  checks.ok('test ran to the end', false, error.stack);
  for (const h of hosts) {
    const windows = x.visibleWindows(h.pid).map((id) => `${id} "${x.name(id)}"`).join(', ');
    console.error(`--- host ${h.pid}: exit ${h.child.exitCode ?? h.child.signalCode ?? 'none yet'}, ` +
      `windows [${windows}], output:\n${h.output()}`);
  }
  console.error(`--- page reports: ${recorder.reports.map((r) => r.step).join(', ')}`);
} finally {
  for (const cleanup of cleanups) await cleanup();
}
process.exit(checks.finish());
