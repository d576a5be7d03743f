#!/usr/bin/env bash
# Builds Pennalo and runs it against the demo deployment: pennalo-devserver on
# loopback is started first and stopped when the app window closes.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default

bundle=build/bundle
server_pid=""
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true; }
trap cleanup EXIT

if [ -x "$bundle/pennalo-devserver" ]; then
  "$bundle/pennalo-devserver" --state-dir "${XDG_STATE_HOME:-$HOME/.local/state}/pennalo-devserver" &
  server_pid=$!
  for _ in $(seq 50); do
    "$bundle/pennalo-devserver" --check-ready >/dev/null 2>&1 && break
    sleep 0.1
  done
fi

"$bundle/pennalo_launcher" "$@"
