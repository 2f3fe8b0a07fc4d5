#!/usr/bin/env bash
# Installs every build and test dependency from Debian's packages.
# Idempotent; quick when all is present. Works as root or through sudo.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# Packages from the default (bookworm) suite.
BASE_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libfreetype-dev libflac-dev libflac++-dev libstb-dev libcrypto++-dev
  liblzo2-dev liblz4-dev libxxhash-dev zlib1g-dev libfmt-dev rapidjson-dev
  libboost-dev
  libsdl2-dev libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  libcurl4-openssl-dev openssl xvfb fonts-liberation2 fonts-dejavu-core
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

# The mirror and keyring of the system's own Debian source.
mirror=""
keyring=""
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  mirror=$(awk '/^URIs:/ && $2 ~ /debian\/?$/ && $2 !~ /security/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources)
  keyring=$(awk '/^Signed-By:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources)
fi
if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
  mirror=$(awk '$1=="deb" && $0 !~ /security/ {for(i=2;i<=NF;i++) if ($i ~ /^(https?|file):/) {print $i; exit}}' /etc/apt/sources.list)
fi
mirror=${mirror:-http://deb.debian.org/debian}
keyring=${keyring:-/usr/share/keyrings/debian-archive-keyring.gpg}

extra=/etc/apt/sources.list.d/nerim-extra-suites.sources
want="Types: deb
URIs: ${mirror}
Suites: bullseye trixie
Components: main
Signed-By: ${keyring}"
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
