#!/usr/bin/env bash
# Builds Cardix and runs every test twice: a normal build in build/ and a
# build with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/.
# Exits non-zero when anything fails to build or any test fails.
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh || exit 1
jobs=$(nproc)
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

failed=()
run() {
  local dir=$1
  shift
  echo "==== $dir: configure, build, test"
  if cmake -S . -B "$dir" "$@" &&
    cmake --build "$dir" -j"$jobs" &&
    (cd "$dir" && ctest --output-on-failure -j"$jobs" --timeout 300); then
    echo "==== $dir: passed"
  else
    echo "==== $dir: FAILED"
    failed+=("$dir")
  fi
}

# build/ is configured as scripts/play.sh does, with the benchmarks.
run build -DCMAKE_BUILD_TYPE=Release -DCARDIX_BENCH=ON
run build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCARDIX_SANITIZE=ON

if ((${#failed[@]} > 0)); then
  echo "test.sh: failed in ${failed[*]}"
  exit 1
fi
echo "test.sh: all builds and tests passed"
