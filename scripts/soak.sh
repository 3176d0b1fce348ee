#!/usr/bin/env bash
# A monkey soak of the real program: many full visits in ptys under
# libfaketime, several nodes on one CARDIX.DAT, random keys, hang-ups,
# SIGTERM and SIGKILL, dates across month ends; then checks the exits, the
# data file, the saved days against CARDIX.LOG, and what is left behind.
#   scripts/soak.sh [--visits N] [--nodes N] [--seed N] [--build DIR]
#                   [--visit-seconds S] [--bound S] [--dir DIR] [--keep]
# Builds nothing: run it on build/ (Release) or build-asan/ after building.
# Exits non-zero when anything failed; see scripts/soak.py.
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 scripts/soak.py "$@"
