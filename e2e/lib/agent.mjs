// Starts the substitute agent as a child process with its own token file and data folder.
import { spawn } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { agentBinary } from './paths.mjs';

const LISTEN_LINE = /listening on http:\/\/127\.0\.0\.1:(\d+)/;

/**
 * @param {{ port?: number, scenario?: string, args?: string[], dataDir?: string }} [options]
 */
export async function startAgent(options = {}) {
  const workDir = options.dataDir ?? (await mkdtemp(path.join(tmpdir(), 'velumo-agent-')));
  const tokenFile = path.join(workDir, 'ipc.token');
  const dataDir = path.join(workDir, 'data');
  const port = options.port ?? 0;
  const args = [
    '--port', String(port),
    '--token-file', tokenFile,
    '--data-dir', dataDir,
    '--scenario', options.scenario ?? 'empty',
    '--seed', '7',
    ...(options.args ?? []),
  ];

  const child = spawn(agentBinary, args, { stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  const boundPort = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`agent did not start in time:\n${log}`)), 15000);
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (chunk) => {
      log += chunk;
      const match = LISTEN_LINE.exec(log);
      if (match) {
        clearTimeout(timer);
        resolve(Number(match[1]));
      }
    });
    child.once('error', (error) => {
      clearTimeout(timer);
      reject(new Error(`cannot start the agent (${agentBinary}): ${error.message}`));
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`agent exited with ${code} before listening:\n${log}`));
    });
  });
  child.removeAllListeners('exit');
  const token = (await readFile(tokenFile, 'utf8')).trim();
  const baseUrl = `http://127.0.0.1:${boundPort}`;

  const agent = {
    port: boundPort,
    token,
    tokenFile,
    baseUrl,
    workDir,
    get log() {
      return log;
    },
    /** A request to the agent with the token, for arranging state in tests. */
    async call(route, init = {}) {
      const headers = { 'X-IPC-Token': token, ...(init.headers ?? {}) };
      const reply = await fetch(baseUrl + route, { ...init, headers });
      const text = await reply.text();
      if (!reply.ok) throw new Error(`${init.method ?? 'GET'} ${route}: ${reply.status} ${text}`);
      return text ? JSON.parse(text) : null;
    },
    /** Ends the agent the way a crash does: no clean stop, the token file stays behind. */
    async crash() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGKILL');
      await exited;
    },
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
    },
    async dispose() {
      await agent.stop();
      if (!options.dataDir) await rm(workDir, { recursive: true, force: true });
    },
  };
  return agent;
}
