#!/usr/bin/env bash
# Sets up and builds the client, makes the demo data directory (our own archives, Debian's Python
# library and fonts, the demo's start-up script; re-made idempotently) and starts the client on it:
# an SDL window where there is a display, headless otherwise. Arguments go to the client, e.g.
#   scripts/client.sh --headless --picture 30 "$PWD/frame.png"
# Headless runs end after NERIM_DEMO_FRAMES frames (300 unless set; 0 runs until stopped) and print
# one closing line: the exit status, the frames run, the game log and the picture (and on failure
# the log's last error lines).
#   scripts/client.sh --demo-servers [--characters N] [--close-in-game SECONDS] [--log-packets FILE]
#                     [client arguments]
# (taken here, not passed to the client) also starts our own fake login and game servers on
# 127.0.0.1 (nerim-demo-servers), and the demo interface logs in to them, chooses a character, loads
# it and enters the game on the demo's meadow among the servers' monsters and NPC (N monsters
# instead of three; the servers close the game connection after SECONDS when asked). The servers
# write each request they receive to the packets log (build/default/demo/demo-packets.log unless
# FILE is given), which the closing line names. Headless runs play the demo's fixed input script
# (NERIM_DEMO_INPUT_SCRIPT=1 unless set). No real server is ever contacted.
set -euo pipefail
cd "$(dirname "$0")/.."

demo_servers=0
server_args=()
packets_log=""
client_args=()
pending=""
for arg in "$@"; do
  if [ -n "$pending" ]; then
    if [ "$pending" = "--log-packets" ]; then packets_log="$arg"; else server_args+=("$pending" "$arg"); fi
    pending=""
    continue
  fi
  case "$arg" in
    --demo-servers) demo_servers=1 ;;
    --characters|--close-in-game|--log-packets) pending="$arg" ;;
    *) client_args+=("$arg") ;;
  esac
done
if [ -n "$pending" ]; then
  echo "scripts/client.sh: $pending needs a value" >&2
  exit 2
fi
if [ "$demo_servers" = 0 ] && { [ -n "$packets_log" ] || [ "${#server_args[@]}" -gt 0 ]; }; then
  echo "scripts/client.sh: --characters, --close-in-game and --log-packets go with --demo-servers" >&2
  exit 2
fi
set -- ${client_args[@]+"${client_args[@]}"}

bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target nerim-client nerim-demo-data
if [ "$demo_servers" = 1 ]; then cmake --build --preset default --target nerim-demo-servers; fi

data=build/default/demo
build/default/apps/demo-data/nerim-demo-data "$data"

if [ "$demo_servers" = 1 ]; then
  # The servers print their ports first; they end with the client's connection (or after 120 s
  # without a client).
  [ -n "$packets_log" ] || packets_log="$data/demo-packets.log"
  servers_out=$(mktemp)
  build/default/apps/demo-servers/nerim-demo-servers --log-packets "$packets_log" \
    ${server_args[@]+"${server_args[@]}"} >"$servers_out" &
  servers_pid=$!
  trap 'kill "$servers_pid" 2>/dev/null || true; rm -f "$servers_out"' EXIT
  ports=""
  for _ in $(seq 100); do
    ports=$(sed -n 's/^login \([0-9]*\) game \([0-9]*\) mark \([0-9]*\)$/\1 \2 \3/p' "$servers_out")
    [ -n "$ports" ] && break
    kill -0 "$servers_pid" 2>/dev/null || break  # they refused their options
    sleep 0.1
  done
  if [ -z "$ports" ]; then
    echo "nerim-demo-servers did not start" >&2
    exit 1
  fi
  export NERIM_DEMO_SERVERS="$ports"
fi

client=build/default/apps/client/nerim-client
args=(--data "$data")
headless=0
picture=""
if [ -z "${DISPLAY:-}" ]; then
  headless=1
  args+=(--headless)
fi
prev=""
for arg in "$@"; do
  case "$arg" in
    --headless) headless=1 ;;
    --help|-h) exec "$client" --help ;;
  esac
  # --picture FRAME FILE: the file is the second word after the option.
  [ "$prev" = "--picture-frame" ] && picture="$arg"
  if [ "$prev" = "--picture" ]; then prev="--picture-frame"; else prev="$arg"; fi
done
if [ "$headless" = 0 ]; then
  if [ "$demo_servers" = 0 ]; then exec "$client" "${args[@]}" "$@"; fi
  status=0
  "$client" "${args[@]}" "$@" || status=$?
  echo "nerim-client: exit status $status; packets log $packets_log"
  exit "$status"
fi

# Headless: nothing shows but the loading line, so the run ends with one line that says how it went.
export NERIM_DEMO_FRAMES="${NERIM_DEMO_FRAMES:-300}"
export NERIM_DEMO_INPUT_SCRIPT="${NERIM_DEMO_INPUT_SCRIPT:-1}"
log="$data/nerim-ios.log"
# A picture left by an earlier run must not pass for this run's.
started=$(mktemp)
trap 'rm -f "$started"; [ -z "${servers_pid:-}" ] || kill "$servers_pid" 2>/dev/null || true; rm -f "${servers_out:-}"' EXIT
status=0
"$client" "${args[@]}" "$@" || status=$?
frames=$(sed -n 's/.*Nerim demo: the loop ended after \([0-9]*\) frames.*/\1/p' "$log" 2>/dev/null | tail -n 1)
line="nerim-client: exit status $status after ${frames:-?} frames; game log $log"
if [ -n "$picture" ]; then
  if [ -s "$picture" ] && [ "$picture" -nt "$started" ]; then
    line="$line; picture $picture"
  else
    line="$line; no picture was saved ($picture)"
  fi
fi
if [ "$demo_servers" = 1 ]; then
  # The servers end with the client's connection: wait (bounded) so that the log is whole.
  for _ in $(seq 50); do kill -0 "$servers_pid" 2>/dev/null || break; sleep 0.1; done
  line="$line; packets log $packets_log"
fi
echo
echo "$line"
if [ "$status" != 0 ]; then
  echo "last errors in the game log:"
  # Error lines first ("E/" level); without any, the log's last lines.
  errors=$(grep -E '^[0-9:.]+ [EF]/' "$log" 2>/dev/null | tail -n 10 || true)
  if [ -n "$errors" ]; then echo "$errors"; else tail -n 10 "$log" 2>/dev/null || echo "(no game log)"; fi
fi
exit "$status"
