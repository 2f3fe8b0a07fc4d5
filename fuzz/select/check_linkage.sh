#!/bin/sh
# The room programs link several targets: a function, global or class of one target's source that
# is visible to the linker may meet another target's of the same name, and the linker then keeps one
# of them for both (silently for inline functions, a class's methods and template instances). Reads
# the list the build writes (lines "target <name>", "source <path>", "object <path>") and prints,
# per target, what its objects define for the linker beyond the two entry points and outside a
# namespace named after the target: definitions that are not inline, and inline ones that name a type
# its own sources define. Fails when there is one.
set -eu
found=$(mktemp)
trap 'rm -f "$found"' EXIT

check() {
  [ -n "$target" ] && [ -n "$objects" ] || return 0
  # The classes, structs, unions and enums the target's sources define.
  types=$(cat $sources | grep -Eo "(struct|class|union|enum)([[:space:]]+(class|struct))?[[:space:]]+[A-Za-z_][A-Za-z0-9_]*([[:space:]]+final)?[[:space:]]*([:{]|\$)" |
          sed -E 's/[[:space:]]+final//; s/[[:space:]]*[:{]$//; s/.*[[:space:]]//' | sort -u | tr '\n' ' ')
  nm -g --defined-only $objects | c++filt | awk -v target="$target" -v types="$types" '
    BEGIN { n = split(types, list, " "); for (i = 1; i <= n; i++) own[list[i]] = 1 }
    NF < 3 { next }
    {
      kind = $2; name = $0; sub(/^[^ ]* [^ ]* /, "", name)
      if (name == "nerim_fuzz_" target "_TestOneInput" || name == "nerim_fuzz_" target "_Initialize") next
      if (name ~ /^(__asan_|__odr_asan_gen_|__sancov_|__llvm_|DW\.ref\.|__clang_call_terminate)/) next
      # A namespace named after the target is its own.
      if (name ~ ("(^|[^A-Za-z0-9_])" target "::")) next
      if (kind ~ /^[TDBRCGS]$/) { print target ": " name " is visible to the linker (give it internal linkage)"; next }
      words = name; gsub(/[^A-Za-z0-9_]+/, " ", words)
      m = split(words, word, " ")
      for (i = 1; i <= m; i++) if (word[i] in own) {
        if (!(word[i] in seen)) seen[word[i]] = name
        break
      }
    }
    END {
      for (type in seen) {
        print target ": the type " type " of its source is visible to the linker (put it in an anonymous " \
              "namespace), as in " seen[type]
      }
    }' >> "$found"
}

target=""
sources=""
objects=""
while read -r key value; do
  case "$key" in
    target) check; target=$value; sources=""; objects="" ;;
    source) case "$value" in *.c | *.cc | *.cpp | *.cxx) sources="$sources $value" ;; esac ;;
    # Sources from other folders (the product's, compiled into a target) are left out.
    object) case "$value" in */__/*) ;; *) objects="$objects $value" ;; esac ;;
  esac
done < "$1"
check

if [ -s "$found" ]; then
  sort -u "$found"
  exit 1
fi
echo "Every fuzz target keeps its names to itself."
