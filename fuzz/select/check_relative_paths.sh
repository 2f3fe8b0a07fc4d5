#!/bin/sh
# check_relative_paths.sh <target program> <corpus directory> <target>: runs a target that moves into
# a scratch directory of its own after its first input, from the corpus directory, with its corpus
# folder named relative to it (as one runs a target by hand), and fails unless the target ran that
# folder's inputs: libFuzzer lists a folder before it runs the first input and reads each file as it
# runs it, so without absolute paths the inputs after the first are not found.
set -eu
program=$1
corpus=$2
target=$3
cd "$corpus"
out=$(NERIM_FUZZ_TARGET="$target" "$program" -runs=0 "$target" 2>&1) || { echo "$out"; exit 1; }
found=$(echo "$out" | sed -n 's/^INFO: *\([0-9][0-9]*\) files found in .*$/\1/p' | head -n 1)
kept=$(echo "$out" | sed -n 's/.*INITED.* corp: \([0-9][0-9]*\)\/.*/\1/p' | head -n 1)
if [ -z "$found" ] || [ "$found" -lt 2 ] || [ -z "$kept" ] || [ "$kept" -lt 2 ]; then
  echo "$out"
  echo "the relative corpus folder $target was not run: ${found:-no} files listed, ${kept:-none} kept"
  exit 1
fi
echo "ran the inputs of $target from a relative path: $found listed, $kept kept"
