#!/usr/bin/env bash
# Starts the substitute agent with demo data and opens the dashboard on it.
# Called by `make run` after the `demo` build.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/demo
agent="$build/agent-sim/velumo-agent-sim"
host="$build/host/velumo-dashboard"
run_dir="$build/run"
token_file="$run_dir/ipc.token"   # the demo build's host reads exactly this file
mkdir -p "$run_dir"

if [[ ! -x "$agent" ]]; then
  echo "The substitute agent is not built yet ($agent missing)." >&2
  exit 1
fi

# A token left by an earlier run that crashed must not be mistaken for this one's.
rm -f "$token_file"
agent_log="$run_dir/agent.log"
"$agent" --scenario demo --token-file "$token_file" --data-dir "$run_dir/agent-data" 2>"$agent_log" &
agent_pid=$!
trap 'kill "$agent_pid" 2>/dev/null || true; wait "$agent_pid" 2>/dev/null || true' EXIT

# Wait until it listens (it writes the token just before), so the first page load finds both.
for _ in $(seq 1 100); do
  grep -q 'listening on' "$agent_log" && break
  kill -0 "$agent_pid" 2>/dev/null || { cat "$agent_log" >&2; exit 1; }
  sleep 0.1
done
cat "$agent_log" >&2

if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" && -x "$host" ]]; then
  "$host"
else
  if [[ ! -x "$host" ]]; then
    echo "The dashboard window is not built yet; serving the page for a browser instead." >&2
  else
    echo "No display found (DISPLAY is not set); serving the page for a browser instead." >&2
  fi
  echo "Open http://127.0.0.1:1420/ in a browser. Press Ctrl+C to stop." >&2
  VELUMO_DEV_TOKEN_FILE="$token_file" npx vite
fi
