#!/usr/bin/env bash
# Makes the script library "lib" of a data directory from Debian's Python 2.7 library
# (libpython2.7-stdlib): the modules listed in scripts/pylib/files.txt, as sources or
# byte-compiled, and optionally packed into an archive whose entries are named "lib/...".
#
#   scripts/make-pylib.sh [--source DIR] [--tool PATH] [--compile] [--archive FILE] DEST
#
#   --source DIR    where the modules come from (default /usr/lib/python2.7)
#   --tool PATH     the nerim_pylib tool (built by CMake: build/default/scripts/nerim_pylib);
#                   needed by --compile and --archive
#   --compile       write "x.pyc" (compiled by the client's own interpreter) instead of "x.py"
#   --archive FILE  also pack DEST into the archive FILE
#   DEST            the "lib" directory to make; an existing one is replaced only when it holds
#                   nothing but files this script makes
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
list="$here/pylib/files.txt"
source_dir=/usr/lib/python2.7
tool=""
compile=0
archive=""
dest=""

usage() {
  sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

while [ $# -gt 0 ]; do
  case "$1" in
    --source) source_dir="${2:?}"; shift 2 ;;
    --tool) tool="${2:?}"; shift 2 ;;
    --compile) compile=1; shift ;;
    --archive) archive="${2:?}"; shift 2 ;;
    -h|--help) usage ;;
    -*) echo "make-pylib: unknown option $1" >&2; usage ;;
    *) [ -z "$dest" ] || usage; dest="$1"; shift ;;
  esac
done
[ -n "$dest" ] || usage
if { [ "$compile" = 1 ] || [ -n "$archive" ]; } && [ ! -x "$tool" ]; then
  echo "make-pylib: --compile and --archive need the nerim_pylib tool (--tool PATH)" >&2
  exit 2
fi

names=()
while IFS= read -r line; do
  line="${line%%#*}"
  line="${line//[[:space:]]/}"
  [ -n "$line" ] && names+=("$line")
done <"$list"

for name in "${names[@]}"; do
  if [ ! -f "$source_dir/$name" ]; then
    echo "make-pylib: $source_dir/$name is missing (is libpython2.7-stdlib installed?)" >&2
    exit 1
  fi
done

# Replace an earlier result, but never a directory that holds anything else.
if [ -e "$dest" ]; then
  stray=$(cd "$dest" && find . -type f -printf '%P\n' | while IFS= read -r f; do
    known=0
    for name in "${names[@]}"; do
      if [ "$f" = "$name" ] || [ "$f" = "${name}c" ]; then known=1; break; fi
    done
    [ "$known" = 1 ] || echo "$f"
  done)
  if [ -n "$stray" ]; then
    echo "make-pylib: $dest holds files this script did not make; not replacing it:" >&2
    echo "$stray" | head -5 >&2
    exit 1
  fi
  rm -rf "$dest"
fi
mkdir -p "$dest"

if [ "$compile" = 1 ]; then
  "$tool" compile "$source_dir" "$dest" "$list"
else
  for name in "${names[@]}"; do
    mkdir -p "$dest/$(dirname "$name")"
    cp "$source_dir/$name" "$dest/$name"
  done
fi

if [ -n "$archive" ]; then
  "$tool" pack "$dest" "$archive" lib
fi
