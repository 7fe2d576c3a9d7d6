// The test build that the window benchmarks run: the host's program, and the substitute agent's
// busy scenario started so that it writes its token where that build of the host reads it.
import fs from 'node:fs';
import path from 'node:path';

export async function hostBuild(buildDir) {
  process.env.VELUMO_BUILD_DIR = buildDir; // where the agent's launcher finds the agent
  const { startAgent } = await import('../../e2e/lib/agent.mjs');
  const hostExe = path.join(buildDir, 'host', 'velumo-dashboard');
  const cache = path.join(buildDir, 'CMakeCache.txt');
  const tokenPath = fs.existsSync(cache)
    ? /^VELUMO_TOKEN_PATH:[A-Z]+=(.*)$/m.exec(fs.readFileSync(cache, 'utf8'))?.[1] : undefined;
  if (!fs.existsSync(hostExe) || !tokenPath) {
    console.error(`No host build with a token path in ${buildDir}: run make build-test first.`);
    process.exit(1);
  }
  return {
    hostExe,
    // On the port the host tries first; args are the agent's own options.
    startBusyAgent(args) {
      fs.mkdirSync(path.dirname(tokenPath), { recursive: true });
      return startAgent({ port: 19400, dataDir: path.dirname(tokenPath), scenario: 'busy', args });
    },
  };
}
