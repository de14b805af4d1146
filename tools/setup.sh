#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
# Safe to run again: it installs only what is missing, and without root it
# only checks and says what to install.
set -euo pipefail

VEXL_PACKAGES=(
  build-essential cmake ninja-build pkg-config python3
  libsdl1.2-dev libsmpeg-dev zlib1g-dev libgl-dev
  libgtest-dev libbenchmark-dev
  xvfb xauth libgl1-mesa-dri mesa-utils lame sox python3-pil fonts-dejavu-core
  clang libclang-rt-14-dev
  xdotool mold
)

# One query for all of them: every run of ./run and ./test starts here.
installed=" $(dpkg-query -W -f='${Package} ${Status}\n' "${VEXL_PACKAGES[@]}" 2>/dev/null |
  awk '$2 == "install" && $3 == "ok" && $4 == "installed" { sub(/:.*/, "", $1); printf "%s ", $1 }' || true) "
missing=()
for pkg in "${VEXL_PACKAGES[@]}"; do
  if [[ "$installed" != *" $pkg "* ]]; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "vexl2: missing packages: ${missing[*]}" >&2
  echo "vexl2: install them as root: apt-get install ${missing[*]}" >&2
  exit 1
fi

echo "vexl2: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
