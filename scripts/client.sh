#!/usr/bin/env bash
# Sets up and builds the client, makes the demo data directory (our own archives, Debian's Python
# library and fonts, the demo's start-up script; re-made idempotently) and plays the demo's game:
# it starts our own fake login and game servers on 127.0.0.1 (nerim-demo-servers; no real server is
# ever contacted), and the demo interface logs in to them, chooses a character, loads it and enters
# the game on the demo's meadow among the servers' monsters and NPC, with its HUD. It runs in an SDL
# window where there is a display, until the player closes it, and headless otherwise. With the
# servers and a display, the run ends with a closing line that holds the client's exit status, which
# is 3 when the display was lost (the window destroyed under the client, or the X server gone).
#
#   scripts/client.sh [--characters N] [--close-in-game SECONDS] [--log-packets FILE]
#                     [client arguments]
#   scripts/client.sh --no-servers [client arguments]
#
# The servers' options (taken here, not passed to the client): N monsters instead of three; the
# servers close the game connection SECONDS after the client's arrival; each request they receive is
# written to the packets log (build/default/demo/demo-packets.log unless FILE is given), which the
# closing line names. --demo-servers, which older command lines give, is the default and changes
# nothing. --no-servers starts no servers and runs the plain demo window instead: the demo interface
# (a board with texts, a button, a check box and an item grid) over the meadow.
#
# Other arguments go to the client, e.g. scripts/client.sh --headless --picture 30 "$PWD/frame.png".
# --picture FRAME FILE saves the FRAME-th frame as FILE: in the game, the FRAME-th frame with the main
# character in the world (its HUD drawn over it), however long the login and the loading took; with
# --no-servers, the FRAME-th frame drawn. Headless runs play the demo's fixed input script in the game
# (NERIM_DEMO_INPUT_SCRIPT=1 unless set), end NERIM_DEMO_FRAMES frames into the world (300 unless
# set, counted from the first world frame shown; with --no-servers from the first frame; 0 runs until
# stopped) and print one closing line: the exit status, the frames run (and how many in the world),
# the game log, the picture and the packets log (and on failure, also when the game was never
# entered, the log's last error lines).
set -euo pipefail
cd "$(dirname "$0")/.."

# --help: the comment above, then the client's options.
usage() {
  sed -n '2,/^set -euo/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'
}

demo_servers=1
server_args=()
packets_log=""
client_args=()
pending=""
help=0
for arg in "$@"; do
  if [ -n "$pending" ]; then
    if [ "$pending" = "--log-packets" ]; then packets_log="$arg"; else server_args+=("$pending" "$arg"); fi
    pending=""
    continue
  fi
  case "$arg" in
    --demo-servers) ;;
    --no-servers) demo_servers=0 ;;
    --characters|--close-in-game|--log-packets) pending="$arg" ;;
    --help|-h) help=1; client_args+=("$arg") ;;
    *) client_args+=("$arg") ;;
  esac
done
if [ -n "$pending" ]; then
  echo "scripts/client.sh: $pending needs a value" >&2
  exit 2
fi
if [ "$demo_servers" = 0 ] && { [ -n "$packets_log" ] || [ "${#server_args[@]}" -gt 0 ]; }; then
  echo "scripts/client.sh: --characters, --close-in-game and --log-packets go with the servers," \
       "not with --no-servers" >&2
  exit 2
fi
set -- ${client_args[@]+"${client_args[@]}"}

bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target nerim-client nerim-demo-data
if [ "$demo_servers" = 1 ]; then cmake --build --preset default --target nerim-demo-servers; fi

client=build/default/apps/client/nerim-client
if [ "$help" = 1 ]; then
  usage
  echo
  exec "$client" --help
fi

data=build/default/demo
build/default/apps/demo-data/nerim-demo-data "$data"

args=(--data "$data")
headless=0
if [ -z "${DISPLAY:-}" ]; then
  headless=1
  args+=(--headless)
fi
# --picture FRAME FILE: in the game the demo's own picture takes it (NERIM_DEMO_PICTURE, which counts
# the frames in the world and writes inside the data directory; the file is moved to FILE after the
# run); with --no-servers the client's, which counts the frames drawn.
picture=""
game_picture=""
kept=()
while [ "$#" -gt 0 ]; do
  case "$1" in
    --headless) headless=1 ;;
    --picture)
      if [ "$#" -ge 3 ]; then picture="$3"; fi
      if [ "$demo_servers" = 1 ] && [ "$#" -ge 3 ]; then
        if ! [[ "$2" =~ ^[1-9][0-9]{0,5}$ ]]; then
          echo "scripts/client.sh: --picture needs the frame's number (1 or more) and the file's name" >&2
          exit 2
        fi
        game_picture="$2"
        shift 3
        continue
      fi
      ;;
  esac
  kept+=("$1")
  shift
done
set -- ${kept[@]+"${kept[@]}"}
# The demo's picture inside the data directory, before it is moved to the file asked for.
picture_in_data="run-picture.png"
if [ -n "$game_picture" ]; then
  rm -f "$data/$picture_in_data"
  export NERIM_DEMO_PICTURE="$game_picture $picture_in_data"
fi

# Ends the servers this script started, if any, and waits for them: none outlives the script.
end_servers() {
  [ -n "${servers_pid:-}" ] || return 0
  kill "$servers_pid" 2>/dev/null || true
  wait "$servers_pid" 2>/dev/null || true
}

if [ "$demo_servers" = 1 ]; then
  # The servers print their ports first; they end with the client's connection, and this script ends
  # them when the client has gone. A player's game is not bounded by their clock (--game-limit 0),
  # and with a display each step before the game waits for the player's client up to an hour.
  [ -n "$packets_log" ] || packets_log="$data/demo-packets.log"
  waits=()
  if [ "$headless" = 0 ]; then waits=(--wait 3600); fi
  servers_out=$(mktemp)
  build/default/apps/demo-servers/nerim-demo-servers --log-packets "$packets_log" --game-limit 0 \
    ${waits[@]+"${waits[@]}"} ${server_args[@]+"${server_args[@]}"} >"$servers_out" &
  servers_pid=$!
  trap 'end_servers; rm -f "$servers_out"' EXIT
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

# The demo's picture, moved to the file asked for when this run saved it ($1: a file made before the
# run). Prints the closing line's part about the picture.
take_picture() {
  [ -n "$picture" ] || return 0
  if [ -n "$game_picture" ] && [ -s "$data/$picture_in_data" ] && [ "$data/$picture_in_data" -nt "$1" ]; then
    mv -f "$data/$picture_in_data" "$picture"
  fi
  if [ -s "$picture" ] && [ "$picture" -nt "$1" ]; then
    echo "; picture $picture"
  else
    echo "; no picture was saved ($picture)"
  fi
}

# A picture left by an earlier run must not pass for this run's.
started=$(mktemp)
trap 'rm -f "$started"; end_servers; rm -f "${servers_out:-}"' EXIT

if [ "$headless" = 0 ]; then
  if [ "$demo_servers" = 0 ]; then exec "$client" "${args[@]}" "$@"; fi
  status=0
  "$client" "${args[@]}" "$@" || status=$?
  # The client's status 3: its display was lost (the window destroyed under it, or the X server gone).
  lost=""
  if [ "$status" = 3 ]; then lost=", the display was lost"; fi
  echo "nerim-client: exit status $status$lost$(take_picture "$started"); packets log $packets_log"
  exit "$status"
fi

# Headless: nothing shows but the loading line, so the run ends with one line that says how it went.
export NERIM_DEMO_FRAMES="${NERIM_DEMO_FRAMES:-300}"
export NERIM_DEMO_INPUT_SCRIPT="${NERIM_DEMO_INPUT_SCRIPT:-1}"
log="$data/nerim-ios.log"
status=0
"$client" "${args[@]}" "$@" || status=$?
frames=$(sed -n 's/.*Nerim demo: the loop ended after \([0-9]*\) frames.*/\1/p' "$log" 2>/dev/null | tail -n 1)
line="nerim-client: exit status $status after ${frames:-?} frames"
entered=1
if [ "$demo_servers" = 1 ]; then
  world=$(sed -n 's/.*Nerim demo: in the world from frame \([0-9]*\)$/\1/p' "$log" 2>/dev/null | tail -n 1)
  if [ -n "$world" ] && [ -n "$frames" ]; then
    line="$line, $((frames - world)) in the world"
  elif [ -z "$world" ]; then
    line="$line, the game was never entered"
    entered=0
  fi
fi
line="$line; game log $log$(take_picture "$started")"
if [ "$demo_servers" = 1 ]; then
  # The servers end with the client's connection: wait (bounded) so that the log is whole.
  for _ in $(seq 50); do kill -0 "$servers_pid" 2>/dev/null || break; sleep 0.1; done
  line="$line; packets log $packets_log"
fi
echo
echo "$line"
if [ "$status" != 0 ] || [ "$entered" = 0 ]; then
  echo "last errors in the game log:"
  # Error lines first ("E/" level); without any, the log's last lines.
  errors=$(grep -E '^[0-9:.]+ [EF]/' "$log" 2>/dev/null | tail -n 10 || true)
  if [ -n "$errors" ]; then echo "$errors"; else tail -n 10 "$log" 2>/dev/null || echo "(no game log)"; fi
  [ "$status" != 0 ] || status=1
fi
exit "$status"
