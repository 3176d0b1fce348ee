#!/usr/bin/env bash
# A monkey soak of the real program: many full visits in ptys under
# libfaketime (the dynamically linked twin, cardix-dynamic, or the sanitizer
# build's cardix), several nodes on one CARDIX.DAT with the same caller often
# on two nodes at once, random keys and a player who scores, hang-ups,
# SIGTERM, SIGHUP and SIGKILL (also during lock waits), lock holders stopped
# for 5-80 s, dates across month ends; then checks the exits, the data file,
# every day the log reports (saved, for a closed month, pending, counted
# already) against the file, and what is left behind.
#   scripts/soak.sh [--visits N] [--nodes N] [--seed N] [--build DIR]
#                   [--visit-seconds S] [--bound S] [--max-minutes M]
#                   [--stop-share F] [--dir DIR] [--keep]
# Builds nothing: run it on build/ (Release) or build-asan/ after building.
# Exits non-zero when anything failed; see scripts/soak.py.
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 scripts/soak.py "$@"
