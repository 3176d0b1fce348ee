#!/usr/bin/env bash
# Builds Cardix (Release) and starts a local game at this terminal, as the
# sysop would at the keyboard: the two log-on questions, then the title.
#
# The game runs in a node directory of its own, build/play (or
# $CARDIX_PLAY_DIR), made from examples/: the configuration and the sample
# drop files are copied there fresh each time, so nothing under git is ever
# written. The scores (CARDIX.DAT), the log (CARDIX.LOG) and the two
# bulletins (cardix.txt, cardix.ans) stay there from one game to the next.
# Words after the script's name are passed on (for instance LOG=NONE).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target cardix -j"$(nproc)"

node=${CARDIX_PLAY_DIR:-$repo/build/play}
mkdir -p "$node"
cp examples/cardix.cfg "$node/cardix.cfg"
rm -rf "$node/dropfiles"
cp -R examples/dropfiles "$node/dropfiles"
echo "play.sh: the node is $node (scores, log and bulletins stay there)"
cd "$node"
exec "$repo/build/cardix" cardix.cfg LOCAL "$@"
