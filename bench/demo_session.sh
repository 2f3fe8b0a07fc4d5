#!/usr/bin/env bash
# Into the world, the whole story and the session's memory, with the built client and demo servers
# as a player runs them (headless, 1280x720 but for the story, 127.0.0.1 only):
#   bench/demo_session.sh [RUNS] [BUILD_DIR]
# For each run (5 unless given), on a fresh copy of the demo data: the client's start to the game
# phase of "demo_meadow" through login, selection and loading against nerim-demo-servers with 3
# monsters, split by the game log's marks (times of day to the millisecond):
#   startup    process start -> "the window is built" (application, tables, interface built)
#   locale     of it, "the application is created" -> "the game tables of ... are loaded" (the
#              locale's tables: items, texts, monsters, the skill tables, the encyclopedia's files)
#   login      -> "chosen: entering the game" (login and character list)
#   loading    -> "In the game on" (the map around the main character loaded)
#   world      -> "the first world frame is shown" (logged by the demo's login window in the pass
#                 after the world window's first frame was drawn and presented)
# Then, as many runs, the whole story as the end-to-end room plays it (NERIM_BENCH_STORY=0 leaves it
# out): the client at the room's 640x360 played by input script 3 (the landed fight, then the story's
# steps to Baran's auction, left), the servers' story ended by its last step alone, timed by the
# game log's marks:
#   total      process start -> "the input script is played, leaving" (the whole session but the exit)
#   story      "the first world frame is shown" -> the same (the script's play in the world)
#   frames     the frames the loop ran ("the loop ended after N frames")
# Then the resident bytes (VmRSS) of the client 3 s after the servers' characters are all in, with
# 3 and with 100 monsters, and the bytes per character from the difference (the resident size
# still grows slowly while the session runs: a sample at the same moment of each session); with
# NERIM_BENCH_MEMORY=0 in the environment only the times are taken. Prints one line per run and the
# medians. Build first: cmake --build --preset default --target nerim-client
# nerim-demo-servers nerim-demo-data
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
build=${2:-build/default}
client=$build/apps/client/nerim-client
servers=$build/apps/demo-servers/nerim-demo-servers
generator=$build/apps/demo-data/nerim-demo-data
for tool in "$client" "$servers" "$generator"; do
  [ -x "$tool" ] || { echo "bench/demo_session.sh: $tool is not built" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/nerim-demo-session.XXXXXX")
servers_pid=""
client_pid=""
cleanup() {
  [ -n "$client_pid" ] && kill "$client_pid" 2>/dev/null || true
  [ -n "$servers_pid" ] && kill "$servers_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
"$generator" "$work/clean" >/dev/null 2>&1 || { echo "the demo data was not made" >&2; exit 1; }

# Seconds of the day of a log line's time (HH:MM:SS.mmm), for the first line matching $2 in $1.
mark() {
  local line
  line=$(grep -m1 -- "$2" "$1" 2>/dev/null | cut -c1-12) || true
  [ -n "$line" ] || { echo ""; return; }
  echo "$line" | awk -F: '{ printf "%.3f", $1 * 3600 + $2 * 60 + $3 }'
}

# start_session MONSTERS [SCRIPT WIDTH HEIGHT]: the servers and the client in the background on a
# fresh data copy, the client played by input script SCRIPT (none unless given); with WIDTH and
# HEIGHT, its screen set to them in its configuration, windowed, as the end-to-end room sets it.
start_session() {
  local script=${2:-0} size=1280x720
  local story=()
  # The story ends with the script's last step, however long it takes to get there.
  if [ "$script" = 3 ]; then story=(--story-clock 0); fi
  rm -rf "$work/data" "$work/keychain"
  cp -r "$work/clean" "$work/data"
  if [ $# -ge 4 ]; then
    size=${3}x${4}
    printf 'WIDTH %s\nHEIGHT %s\nWINDOWED 1\n' "$3" "$4" >"$work/data/ravok2.cfg"
  fi
  mkdir -p "$work/keychain"
  "$servers" --characters "$1" --wait 60 "${story[@]}" >"$work/servers.out" 2>&1 &
  servers_pid=$!
  local ports=""
  for _ in $(seq 100); do
    ports=$(sed -n 's/^login \([0-9]*\) game \([0-9]*\) mark \([0-9]*\)$/\1 \2 \3/p' "$work/servers.out")
    [ -n "$ports" ] && break
    sleep 0.05
  done
  [ -n "$ports" ] || { echo "nerim-demo-servers did not start" >&2; exit 1; }
  start=$(date -u +%s.%N)
  NERIM_DEMO_SERVERS="$ports" NERIM_DEMO_FRAMES=0 NERIM_DEMO_INPUT_SCRIPT="$script" \
    "$client" --headless --size "$size" --data "$work/data" --keychain "$work/keychain" \
    >"$work/client.out" 2>&1 &
  client_pid=$!
}

stop_session() {
  kill "$client_pid" 2>/dev/null || true
  wait "$client_pid" 2>/dev/null || true
  client_pid=""
  for _ in $(seq 50); do kill -0 "$servers_pid" 2>/dev/null || break; sleep 0.1; done
  kill "$servers_pid" 2>/dev/null || true
  wait "$servers_pid" 2>/dev/null || true
  servers_pid=""
}

# wait_for PATTERN COUNT SECONDS: until the game log has COUNT lines matching PATTERN.
wait_for() {
  local deadline=$((SECONDS + $3))
  local count
  while :; do
    count=$(grep -c -- "$1" "$work/data/nerim-ios.log" 2>/dev/null || true)
    [ "${count:-0}" -lt "$2" ] || return 0
    [ "$SECONDS" -lt "$deadline" ] || return 1
    kill -0 "$client_pid" 2>/dev/null || return 1
    sleep 0.05
  done
}

median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

echo "run total_s startup_s login_s loading_s world_s locale_s"
: >"$work/runs"
for run in $(seq "$runs"); do
  start_session 3
  if ! wait_for "the first world frame is shown" 1 60; then
    echo "run $run: the client did not show the world" >&2
    exit 1
  fi
  stop_session
  log=$work/data/nerim-ios.log
  # The process start as a time of day (UTC, as the log's).
  t0=$(echo "$start" | awk '{ s = $1 % 86400; printf "%.3f", s }')
  t1=$(mark "$log" "Nerim demo: the window is built")
  t2=$(mark "$log" "chosen: entering the game")
  t3=$(mark "$log" "Nerim demo: In the game on")
  t4=$(mark "$log" "Nerim demo: the first world frame is shown")
  l0=$(mark "$log" "Nerim demo: the application is created")
  l1=$(mark "$log" "Nerim demo: the game tables of")
  echo "$run $t0 $t1 $t2 $t3 $t4 $l0 $l1" |
    awk '{ printf "%d %.3f %.3f %.3f %.3f %.3f %.3f\n", $1, $6 - $2, $3 - $2, $4 - $3, $5 - $4, $6 - $5, $8 - $7 }' |
    tee -a "$work/runs"
done
printf "median"
for column in 2 3 4 5 6 7; do printf " %s" "$(awk -v c=$column '{ print $c }' "$work/runs" | median)"; done
echo

if [ "${NERIM_BENCH_STORY:-1}" != 0 ]; then
  echo "story_run total_s story_s frames"
  : >"$work/stories"
  for run in $(seq "$runs"); do
    start_session 3 3 640 360
    # The script ends the run once the story is played (or given up); the wait only bounds a hang.
    if ! wait_for "the loop ended after" 1 1800; then
      echo "story run $run: the client did not end the story" >&2
      exit 1
    fi
    stop_session
    log=$work/data/nerim-ios.log
    if grep -q "the input script gives up" "$log" || ! grep -q "the input script is played, leaving" "$log"; then
      echo "story run $run: the input script did not play the story" >&2
      grep -m1 "the input script gives up" "$log" >&2 || true
      exit 1
    fi
    t0=$(echo "$start" | awk '{ s = $1 % 86400; printf "%.3f", s }')
    t1=$(mark "$log" "Nerim demo: the first world frame is shown")
    t2=$(mark "$log" "Nerim demo: the input script is played, leaving")
    frames=$(sed -n 's/.*Nerim demo: the loop ended after \([0-9]*\) frames.*/\1/p' "$log" | head -1)
    echo "$run $t0 $t1 $t2 $frames" |
      awk '{ printf "%d %.3f %.3f %d\n", $1, $4 - $2, $4 - $3, $5 }' | tee -a "$work/stories"
  done
  printf "story_median"
  for column in 2 3 4; do printf " %s" "$(awk -v c=$column '{ print $c }' "$work/stories" | median)"; done
  echo
fi

[ "${NERIM_BENCH_MEMORY:-1}" != 0 ] || exit 0

# Resident bytes with 3 and with 100 monsters (the main character and the NPC besides).
declare -A resident
for monsters in 3 100; do
  : >"$work/rss"
  for run in $(seq "$runs"); do
    start_session "$monsters"
    # A run whose characters do not all come (a loaded machine) is left out and said.
    if wait_for "__AppendCharacterManagerActor" $((monsters + 2)) 120; then
      sleep 3
      awk '/^VmRSS:/ { print $2 * 1024 }' "/proc/$client_pid/status" >>"$work/rss"
    else
      echo "run $run: the client did not show the $monsters monsters within 120 s" >&2
    fi
    stop_session
  done
  [ -s "$work/rss" ] || { echo "no run showed the $monsters monsters" >&2; exit 1; }
  resident[$monsters]=$(median <"$work/rss")
  echo "resident_bytes characters=$monsters median=${resident[$monsters]} runs=$(tr '\n' ' ' <"$work/rss")"
done
echo "bytes_per_character $(( (${resident[100]} - ${resident[3]}) / 97 ))"
