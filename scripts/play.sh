#!/usr/bin/env bash
# Builds Cardix (Release) and starts a local game at this terminal, as the
# sysop would at the keyboard: the two log-on questions, then the title.
# The game keeps its scores in CARDIX.DAT in the repository root.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target cardix -j"$(nproc)"
exec build/cardix examples/cardix.cfg LOCAL
