#!/usr/bin/env bash
# Installs the Debian packages Cardix needs (Debian, Ubuntu, Raspberry Pi OS).
#   scripts/install-deps.sh           everything: build, tests, benchmarks
#   scripts/install-deps.sh --build   only what building the program needs
# Installs nothing when every package is already there, so it is safe to run
# again and again. Runs apt-get as root, or through sudo. While another
# apt-get or dpkg holds the package manager's lock (an unattended upgrade, a
# second install), it waits for it, up to CARDIX_APT_LOCK_WAIT seconds
# (default 600), rather than failing at once.
set -euo pipefail

build_packages=(cmake g++ make pkg-config libncurses-dev libtelnet-dev libsodium-dev libcrypt-dev lld)
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev faketime libfaketime
  chromium chromium-driver nodejs dpkg-dev file lintian pngquant fonts-dejavu-core
  clang libclang-rt-dev python3 strace)
# binkd: the FTN mailer the league's end-to-end test runs three of.
test_packages+=(binkd)
# The game server's ways in, played by real clients: telnet through
# systemd-socket-activate, ssh through an sshd of the test's own.
test_packages+=(systemd telnet openssh-client openssh-server)
# The game server's web page: websockify serves it; xterm.js (node-xterm's
# modules, libjs-xterm's stylesheet) and the VGA font are its links; openssl
# makes the certificate of its TLS test. systemd-analyze checks the units.
test_packages+=(websockify node-xterm libjs-xterm fonts-pc openssl)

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
# While another apt-get or dpkg holds the package manager's locks, wait for
# them: DPkg::Lock::Timeout makes install wait for the dpkg lock; update
# takes the package lists' lock, which that option does not cover, so
# update is tried again every few seconds while apt-get says it is held.
wait_s=${CARDIX_APT_LOCK_WAIT:-600}
apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o "DPkg::Lock::Timeout=$wait_s")
deadline=$((SECONDS + wait_s))
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
while ! "${apt[@]}" update 2>"$errors"; do
  if grep -q 'Could not get lock' "$errors" && ((SECONDS < deadline)); then
    echo "install-deps: another apt-get or dpkg holds the package lists' lock; waiting" >&2
    sleep 5
  else
    cat "$errors" >&2
    exit 1
  fi
done
cat "$errors" >&2
"${apt[@]}" install -y --no-install-recommends "${missing[@]}"
