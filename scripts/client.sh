#!/usr/bin/env bash
# Sets up and builds the client, makes the demo data directory (our own archives, Debian's Python
# library and fonts, the demo's start-up script; re-made idempotently) and starts the client on it:
# an SDL window where there is a display, headless otherwise. Arguments go to the client, e.g.
#   scripts/client.sh --headless --picture 30 "$PWD/frame.png"
# Headless runs end after NERIM_DEMO_FRAMES frames (300 unless set; 0 runs until stopped).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target nerim-client nerim-demo-data

data=build/default/demo
build/default/apps/demo-data/nerim-demo-data "$data"

args=(--data "$data")
headless=0
if [ -z "${DISPLAY:-}" ]; then
  headless=1
  args+=(--headless)
fi
for arg in "$@"; do
  [ "$arg" = "--headless" ] && headless=1
done
if [ "$headless" = 1 ]; then
  export NERIM_DEMO_FRAMES="${NERIM_DEMO_FRAMES:-300}"
fi
exec build/default/apps/client/nerim-client "${args[@]}" "$@"
