// Runs script steps in a page shown by WebKitGTK, the engine of the dashboard's window, under a
// throwaway X server (e2e/lib/webkit-page.py does the work; Debian's python3-gi drives WebKit).
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const DRIVER = fileURLToPath(new URL('./webkit-page.py', import.meta.url));

/**
 * @param {{ url: string, token: string, steps: ({ until: string } | { run: string })[], width?: number, height?: number }} job
 * @returns {Promise<string[]>} the values of the "run" steps, as text
 */
export async function runInWebKit(job) {
  const input = JSON.stringify({ width: 1024, height: 768, ...job });
  // Debian's interpreter: it is the one with the GObject bindings.
  const child = spawn('xvfb-run', ['-a', '-s', '-screen 0 1280x1024x24', '/usr/bin/python3', DRIVER], {
    stdio: ['pipe', 'pipe', 'pipe'],
    env: { ...process.env, NO_AT_BRIDGE: '1' },
  });
  let out = '';
  let err = '';
  child.stdout.on('data', (c) => (out += c));
  child.stderr.on('data', (c) => (err += c));
  child.stdin.end(input);
  const code = await new Promise((resolve) => child.on('exit', resolve));
  if (code !== 0) throw new Error(`WebKit run failed (${code}):\n${err.trim()}`);
  return JSON.parse(out);
}
