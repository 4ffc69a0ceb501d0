#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the example run need.
# Quiet and idempotent: when everything is present it touches neither apt's lists nor the packages.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkgconf python3
  libxerces-c-dev libjsoncpp-dev libzip-dev zlib1g-dev
  p7zip-full libssl-dev libdw-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  unzip zip clang-14 clang-format-14 libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
