#!/usr/bin/env bash
# Installs every build and test dependency from Debian's packages.
# Idempotent; quick when all is present. Works as root or through sudo.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# Packages from the default (bookworm) suite. llvm brings llvm-symbolizer, which clang's sanitizer
# runtimes need to name the frames of a report: the leak suppressions match function names.
BASE_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-dev
  llvm
  libgtest-dev libgmock-dev libbenchmark-dev
  libfreetype-dev libflac-dev libflac++-dev libstb-dev libcrypto++-dev
  liblzo2-dev liblz4-dev libxxhash-dev zlib1g-dev libfmt-dev rapidjson-dev
  libboost-dev
  libsdl2-dev libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  libcurl4-openssl-dev openssl xvfb xfonts-base fonts-liberation2 fonts-dejavu-core fonts-nanum
  libxtst-dev
)
# Packages that exist in one other suite only; apt takes them from there by the pins.
PINNED_PACKAGES=(libpython2.7-dev libminiaudio-dev)

missing() {
  local p out=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || out+=("$p")
  done
  echo "${out[@]:-}"
}

todo=$(missing "${BASE_PACKAGES[@]}" "${PINNED_PACKAGES[@]}")
if [ -z "$todo" ]; then
  echo "setup: all dependencies present"
  exit 0
fi

# The mirror and keyring come only from the system's own apt sources: the first enabled, non-security
# Debian entry, one whose suites name a Debian release (deb822 ".sources" files first, then
# one-line ".list" files). Our own file is derived from them and never read back.
extra=/etc/apt/sources.list.d/nerim-extra-suites.sources
releases=" (buster|bullseye|bookworm|trixie|forky|sid|oldstable|stable|testing|unstable)(-updates)? "
mirror=""
keyring=""
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && [ "$f" != "$extra" ] || continue
  # One stanza per blank-line-separated block.
  read -r mirror keyring < <(awk -v releases="$releases" '
    function flush() {
      if (!done && types ~ /(^| )deb( |$)/ && enabled != "no" && uri != "" && suites ~ releases) {
        print uri, key
        done = 1
      }
      types = ""; uri = ""; key = ""; enabled = ""; suites = ""
    }
    /^[[:space:]]*#/ { next }
    /^[[:space:]]*$/ { flush(); next }
    tolower($1) == "types:"   { types = ""; for (i = 2; i <= NF; i++) types = types " " $i; sub(/^ /, "", types) }
    tolower($1) == "enabled:" { enabled = tolower($2) }
    tolower($1) == "signed-by:" && $2 ~ /^\// { key = $2 }
    tolower($1) == "suites:"  { for (i = 2; i <= NF; i++) suites = suites " " $i; suites = suites " " }
    tolower($1) == "uris:" {
      for (i = 2; i <= NF; i++) if ($i ~ /^(https?|file):/ && $i !~ /security/) { uri = $i; break }
    }
    END { flush() }' "$f") || true
  [ -n "$mirror" ] && break
done
if [ -z "$mirror" ]; then
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    read -r mirror keyring < <(awk -v releases="$releases" '
      $1 == "deb" && $0 !~ /security/ {
        key = ""; uri = ""; suite = ""
        for (i = 2; i <= NF; i++) {
          if ($i ~ /signed-by=/) { key = $i; sub(/.*signed-by=/, "", key); sub(/[],].*/, "", key) }
          else if ($i ~ /^(https?|file):/) { uri = $i; suite = " " $(i + 1) " "; break }
        }
        if (uri != "" && suite ~ releases) { print uri, key; exit }
      }' "$f") || true
    [ -n "$mirror" ] && break
  done
fi
if [ -z "$mirror" ]; then
  echo "setup: no Debian package source is configured in /etc/apt (sources.list or" \
       "sources.list.d); add the system's Debian mirror there and run this again." >&2
  exit 1
fi

want="Types: deb
URIs: ${mirror}
Suites: bullseye trixie
Components: main"
# Without a keyring of its own the entry uses apt's trusted keys, as the system's entry does.
if [ -n "$keyring" ]; then want="${want}
Signed-By: ${keyring}"; fi
if [ ! -f "$extra" ] || [ "$(cat "$extra")" != "$want" ]; then
  printf '%s\n' "$want" | $SUDO tee "$extra" >/dev/null
fi
pins=/etc/apt/preferences.d/nerim-extra-suites
wantpin="Package: *
Pin: release n=bullseye
Pin-Priority: 100

Package: *
Pin: release n=trixie
Pin-Priority: 100"
if [ ! -f "$pins" ] || [ "$(cat "$pins")" != "$wantpin" ]; then
  printf '%s\n' "$wantpin" | $SUDO tee "$pins" >/dev/null
fi

# Something is missing: refresh the package lists (also the first time the suites are added).
$SUDO apt-get update -q

# By name, without -t: with the pins every dependency that bookworm has comes from bookworm.
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $todo
echo "setup: done"
