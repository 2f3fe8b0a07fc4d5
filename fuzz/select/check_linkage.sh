#!/bin/sh
# The room programs link several targets: a function, global or class of one target's source that
# is visible to the linker may meet another target's of the same name, and the linker then keeps one
# of them for both (silently for inline functions, a class's methods and template instances). Reads
# the list the build writes, one record per compiled unit (a line "unit", then "target <name>" and its
# "source <path>" lines for each target the unit holds, then "object <path>" lines), and prints, per
# target, what the unit's objects define for the linker beyond the targets' entry points and outside
# a namespace named after one of its targets: definitions that are not inline, and inline ones that
# name a type its own sources define. A definition is told to the target whose source it is in (the
# objects' line tables), else to the unit's targets. Fails when there is one.
set -eu
found=$(mktemp)
trap 'rm -f "$found"' EXIT

check() {
  [ -n "$targets" ] && [ -n "$objects" ] || return 0
  # Each target's sources by file name, and the classes, structs, unions and enums they define.
  files=""
  types=""
  for pair in $pairs; do
    owner=${pair%%=*}
    source=${pair#*=}
    files="$files ${source##*/}=$owner"
    for type in $(grep -Eo "(struct|class|union|enum)([[:space:]]+(class|struct))?[[:space:]]+[A-Za-z_][A-Za-z0-9_]*([[:space:]]+final)?[[:space:]]*([:{]|\$)" "$source" |
                  sed -E 's/[[:space:]]+final//; s/[[:space:]]*[:{]$//; s/.*[[:space:]]//' | sort -u); do
      types="$types $type=$owner"
    done
  done
  # shellcheck disable=SC2086
  nm -l -g --defined-only $objects | c++filt | awk -v targets="$targets" -v files="$files" -v types="$types" '
    BEGIN {
      n = split(targets, list, " ")
      for (i = 1; i <= n; i++) { entry["nerim_fuzz_" list[i] "_TestOneInput"] = 1; entry["nerim_fuzz_" list[i] "_Initialize"] = 1 }
      everyone = targets; gsub(/ +/, ", ", everyone); sub(/^, /, "", everyone)
      n = split(files, list, " ")
      for (i = 1; i <= n; i++) { split(list[i], kv, "="); file_of[kv[1]] = kv[2] }
      n = split(types, list, " ")
      for (i = 1; i <= n; i++) { split(list[i], kv, "="); own[kv[1]] = kv[2] }
    }
    NF < 3 { next }
    {
      kind = $2; name = $0; sub(/^[^ ]* [^ ]* /, "", name)
      # The line table names the file of the definition after a tab.
      where = ""
      if (index(name, "\t")) { where = substr(name, index(name, "\t") + 1); name = substr(name, 1, index(name, "\t") - 1) }
      sub(/:[0-9]+$/, "", where); sub(/.*\//, "", where)
      if (name in entry) next
      if (name ~ /^(__asan_|__odr_asan_gen_|__sancov_|__llvm_|DW\.ref\.|__clang_call_terminate)/) next
      # A namespace named after one of the unit'"'"'s targets is that target'"'"'s own.
      m = split(targets, list, " "); mine = 0
      for (i = 1; i <= m; i++) if (name ~ ("(^|[^A-Za-z0-9_])" list[i] "::")) mine = 1
      if (mine) next
      if (kind ~ /^[TDBRCGS]$/) {
        print ((where in file_of) ? file_of[where] : everyone) ": " name " is visible to the linker (give it internal linkage)"
        next
      }
      words = name; gsub(/[^A-Za-z0-9_]+/, " ", words)
      m = split(words, word, " ")
      for (i = 1; i <= m; i++) if (word[i] in own) {
        if (!(word[i] in seen)) seen[word[i]] = name
        break
      }
    }
    END {
      for (type in seen) {
        print own[type] ": the type " type " of its source is visible to the linker (put it in an anonymous " \
              "namespace), as in " seen[type]
      }
    }' >> "$found"
}

targets=""
target=""
pairs=""
objects=""
while read -r key value; do
  case "$key" in
    unit) check; targets=""; pairs=""; objects="" ;;
    target) target=$value; targets="$targets $value" ;;
    source) case "$value" in *.c | *.cc | *.cpp | *.cxx) pairs="$pairs $target=$value" ;; esac ;;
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
