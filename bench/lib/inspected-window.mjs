// The real window as the window benchmarks run it: the test build's host on a private X server
// with a fresh HOME, against the substitute agent's busy scenario (writing its token where that
// build of the host reads it), with WebKit's remote inspector served so the page can be driven
// and read from outside.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { makeUserEnv, startHost, startXvfb } from '../../e2e/window/lib/harness.mjs';

export const INSPECTOR_PORT = 9222;
const repo = fileURLToPath(new URL('../..', import.meta.url));

// The build folder (--build-dir, relative to the project) with a host and a token path in it;
// exits with a hint when there is none.
export function hostBuildDir(option = 'build/test') {
  const buildDir = path.resolve(repo, option);
  const cache = path.join(buildDir, 'CMakeCache.txt');
  const tokenPath = fs.existsSync(cache)
    ? /^VELUMO_TOKEN_PATH:[A-Z]+=(.*)$/m.exec(fs.readFileSync(cache, 'utf8'))?.[1] : undefined;
  if (!fs.existsSync(path.join(buildDir, 'host', 'velumo-dashboard')) || !tokenPath) {
    console.error(`No host build with a token path in ${buildDir}: run make build-test first.`);
    process.exit(1);
  }
  // Where the test helpers (the agent's launcher among them) find their programs; set before
  // any of them is loaded.
  process.env.VELUMO_BUILD_DIR = buildDir;
  return { buildDir, tokenPath };
}

// agentArgs are the agent's own options (its data goes to the run's folder); hostEnv is added to
// the host's environment. stop() ends the host, the agent and the X server and removes the folder.
export async function startInspectedWindow({ buildDir, tokenPath }, { name, agentArgs = [], hostEnv = {} }) {
  const { startAgent } = await import('../../e2e/lib/agent.mjs');
  const work = fs.mkdtempSync(path.join(os.tmpdir(), `velumo-${name}-`));
  const xvfb = await startXvfb();
  const { env } = makeUserEnv(work, xvfb.display);
  fs.mkdirSync(path.dirname(tokenPath), { recursive: true });
  const agent = await startAgent({
    port: 19400, // the port the host tries first
    dataDir: path.dirname(tokenPath),
    scenario: 'busy',
    args: [...agentArgs, '--data-dir', path.join(work, 'agent-data')],
  });
  const host = startHost(path.join(buildDir, 'host', 'velumo-dashboard'), {
    ...env,
    WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${INSPECTOR_PORT}`,
    ...hostEnv,
  });
  return {
    work,
    env,
    agent,
    host,
    async stop() {
      await host.stop();
      await agent.dispose();
      await xvfb.stop();
      fs.rmSync(work, { recursive: true, force: true });
    },
  };
}
