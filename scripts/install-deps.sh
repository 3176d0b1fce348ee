#!/usr/bin/env bash
# Installs the Debian packages Cardix needs (Debian, Ubuntu, Raspberry Pi OS).
#   scripts/install-deps.sh           everything: build, tests, benchmarks
#   scripts/install-deps.sh --build   only what building the program needs
# Installs nothing when every package is already there, so it is safe to run
# again and again. Runs apt-get as root, or through sudo.
set -euo pipefail

build_packages=(cmake g++ make pkg-config libncurses-dev libtelnet-dev libsodium-dev)
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev faketime libfaketime
  chromium chromium-driver nodejs dpkg-dev file pngquant fonts-dejavu-core
  clang libclang-rt-dev python3 strace)
# binkd: the FTN mailer the league's end-to-end test runs three of.
test_packages+=(binkd)

packages=("${build_packages[@]}")
case "${1:-}" in
  --build) ;;
  "") packages+=("${test_packages[@]}") ;;
  *) echo "usage: $0 [--build]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ((${#missing[@]} == 0)); then
  echo "install-deps: all needed packages are installed."
  exit 0
fi

if [[ $(id -u) -eq 0 ]]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "install-deps: need root (or sudo) to install: ${missing[*]}" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update
"${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
