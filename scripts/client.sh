#!/usr/bin/env bash
# Sets up, builds and runs the client as far as it is built. Arguments go to the client.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default

client=build/default/apps/nerim-client
if [ -x "$client" ]; then
  exec "$client" "$@"
fi
echo "nerim: the libraries are built (build/default); the client executable needs the" \
     "application core's entry point, which is not built yet. Run scripts/test.sh to see" \
     "what works."
