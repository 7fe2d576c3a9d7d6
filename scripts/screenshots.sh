#!/usr/bin/env bash
# Takes the README's pictures (docs/screenshots/) from the demo build's real window under a
# private X server. Called by `make screenshots` after the `demo` build.
set -euo pipefail
cd "$(dirname "$0")/.."

run=(node scripts/screenshots.mjs build/demo docs/screenshots)
# In a network namespace of its own, the agent has port 19400 even while other agents run.
if unshare -n true 2>/dev/null; then
  exec unshare -n sh -c 'ip link set lo up && exec "$@"' sh "${run[@]}"
fi
echo "No private network namespace here (it needs root); using the shared loopback." >&2
exec "${run[@]}"
