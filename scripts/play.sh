#!/usr/bin/env bash
# Builds Cardix (Release) and starts a local game at this terminal, as the
# sysop would at the keyboard: the two log-on questions, then the title.
#
# The game runs in a node directory of its own, build/play (or
# $CARDIX_PLAY_DIR), made from examples/: the configuration and the sample
# drop files are copied there fresh each time, so nothing under git is ever
# written. The scores (CARDIX.DAT), the log (CARDIX.LOG) and the bulletins
# (cardix.txt, cardix.pcb, cardix.ans, cardix.html) stay there from one game
# to the next.
# Words after the script's name are passed on (for instance LOG=NONE).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

# Only what building needs: the tests' tool chain (browsers, clang, binkd)
# is not needed to play. A build/ that scripts/test.sh configured (tests
# on) is used as it is; a fresh one is configured without the tests, whose
# libraries the build-only install leaves out.
scripts/install-deps.sh --build
if [[ -f build/CMakeCache.txt ]]; then
  cmake -S . -B build >/dev/null
else
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCARDIX_TESTS=OFF >/dev/null
fi
cmake --build build --target cardix -j"$(nproc)"

node=${CARDIX_PLAY_DIR:-$repo/build/play}
mkdir -p "$node"
cp examples/cardix.cfg "$node/cardix.cfg"
rm -rf "$node/dropfiles"
cp -R examples/dropfiles "$node/dropfiles"
echo "play.sh: the node is $node (scores, log and bulletins stay there)"
cd "$node"
exec "$repo/build/cardix" cardix.cfg LOCAL "$@"
