import { fileURLToPath } from 'node:url';
import path from 'node:path';

export const repoRoot = fileURLToPath(new URL('../..', import.meta.url));
export const distDir = path.join(repoRoot, 'dist');
// The test build is what `make test` produces; another build can be named explicitly.
export const buildDir = process.env.VELUMO_BUILD_DIR ?? path.join(repoRoot, 'build', 'test');
export const agentBinary = path.join(buildDir, 'agent-sim', 'velumo-agent-sim');
export const chromiumPath = process.env.VELUMO_CHROMIUM ?? '/usr/bin/chromium';
