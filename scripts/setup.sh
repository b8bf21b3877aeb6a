#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the test peers need.
# Idempotent and non-interactive; runs apt-get update only when a package is missing.
set -euo pipefail

packages=(
  g++ clang clang-format cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev libeigen3-dev
  locales-all
  libcctz-dev tzdata
  python3-pyvisa python3-pyvisa-py
  tshark gdb
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q < /dev/null
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" < /dev/null
