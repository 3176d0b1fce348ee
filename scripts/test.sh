#!/usr/bin/env bash
# Builds Cardix and runs every test twice: a normal build in build/ and a
# build with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/.
# Exits non-zero when anything fails to build or any test fails.
#
# The two builds are made one after the other (each uses every core); their
# suites, which mostly wait on the program under test, run side by side on a
# machine of eight cores or more, one after the other on a smaller one.
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh || exit 1
jobs=$(nproc)
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

dirs=(build build-asan)
declare -A options=(
  # build/ is the one scripts/play.sh builds in, with the tests switched on
  # (a build/ that play.sh configured first has them off) and the benchmarks.
  [build]="-DCMAKE_BUILD_TYPE=Release -DCARDIX_TESTS=ON -DCARDIX_BENCH=ON"
  [build-asan]="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCARDIX_TESTS=ON -DCARDIX_SANITIZE=ON"
)

failed=()
built=()
# The soak's checker on made-up logs (a second; the soak itself is not run).
echo "==== soak: the ledger's own cases"
python3 scripts/soak.py --self-test || failed+=(soak-self-test)
for dir in "${dirs[@]}"; do
  echo "==== $dir: configure and build"
  # shellcheck disable=SC2086 # the options are words
  if cmake -S . -B "$dir" ${options[$dir]} && cmake --build "$dir" -j"$jobs"; then
    built+=("$dir")
  else
    echo "==== $dir: build FAILED"
    failed+=("$dir")
  fi
done

suite() {
  local dir=$1
  (cd "$dir" && ctest --output-on-failure -j"$jobs" --timeout 300) >"$dir/test-suite.log" 2>&1
}

declare -A status=()
if ((jobs >= 8)); then
  for dir in "${built[@]}"; do
    echo "==== $dir: test (side by side)"
    suite "$dir" &
    status[$dir]=$!
  done
  for dir in "${built[@]}"; do
    wait "${status[$dir]}"
    status[$dir]=$?
  done
else
  for dir in "${built[@]}"; do
    echo "==== $dir: test"
    suite "$dir"
    status[$dir]=$?
  done
fi

for dir in "${built[@]}"; do
  echo "==== $dir: test output"
  cat "$dir/test-suite.log"
  if [[ ${status[$dir]} -eq 0 ]]; then
    echo "==== $dir: passed"
  else
    echo "==== $dir: FAILED"
    failed+=("$dir")
  fi
done

if ((${#failed[@]} > 0)); then
  echo "test.sh: failed in ${failed[*]}"
  exit 1
fi
echo "test.sh: all builds and tests passed"
