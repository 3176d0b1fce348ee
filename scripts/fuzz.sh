#!/usr/bin/env bash
# Fuzzes the parsers of outside input with libFuzzer: builds every target of
# tests/fuzz/ with clang (-fsanitize=fuzzer,address,undefined) in
# build-fuzz/, runs each for a while starting from its seeds in the tree,
# and prints executions, coverage (cov/ft) and crashes per target.
#   scripts/fuzz.sh [seconds] [target...]    (default 60 seconds, all targets)
# New inputs go to build-fuzz/corpus/<target>/ (merged, never into the tree);
# crashing inputs to build-fuzz/crashes/<target>/. FUZZ_JOBS targets run at
# once (default 6), niced. Exits non-zero when a target crashed.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
if ! [[ $seconds =~ ^[0-9]+$ ]]; then
  echo "usage: $0 [seconds] [target...]" >&2
  exit 2
fi
jobs=${FUZZ_JOBS:-6}
dir=build-fuzz

targets=("$@")
if ((${#targets[@]} == 0)); then
  for src in tests/fuzz/*_fuzz.cpp; do
    name=$(basename "$src" _fuzz.cpp)
    targets+=("$name")
  done
fi

mkdir -p "$dir"
echo "==== fuzz: building ${#targets[@]} targets in $dir"
cmake -S . -B "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCARDIX_FUZZ=ON >"$dir/configure.log" 2>&1 ||
  { cat "$dir/configure.log"; exit 1; }
cmake --build "$dir" -j"$jobs" --target "${targets[@]/#/fuzz_}" || exit 1

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# A player file is 4,283 bytes; the other inputs stay small.
max_len() {
  case $1 in
    player_file) echo 8192 ;;
    *) echo 4096 ;;
  esac
}

run_one() {
  local name=$1
  local root=$PWD
  local exe=$root/$dir/tests/fuzz/fuzz_$name seeds=$root/tests/fuzz/corpus/$name
  local scratch=$root/$dir/corpus/$name crashes=$root/$dir/crashes/$name
  local log=$root/$dir/logs/$name.log run=$root/$dir/run/$name
  rm -rf "$crashes" "$run"
  mkdir -p "$scratch" "$crashes" "$run"
  # Each target runs in a directory of its own: whatever a parser writes
  # beside itself stays there, never in the tree.
  cd "$run" || return
  # One child process that is restarted after a crash, so that one finding
  # does not end the run; </dev/null: a target must never find a terminal.
  nice "$exe" "$scratch" "$seeds" -fork=1 -ignore_crashes=1 \
    -max_total_time="$seconds" -max_len="$(max_len "$name")" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$crashes/" </dev/null >"$log" 2>&1
  # Keep the scratch corpus small: only inputs that add coverage.
  local merged=$scratch.merged
  rm -rf "$merged" && mkdir -p "$merged"
  if nice "$exe" -merge=1 "$merged" "$scratch" </dev/null >"$log.merge" 2>&1; then
    rm -rf "$scratch" && mv "$merged" "$scratch"
  else
    rm -rf "$merged"
  fi
}

mkdir -p "$dir/logs"
echo "==== fuzz: ${seconds}s per target, $jobs at once"
for name in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n; done
  run_one "$name" &
done
wait

crashed=0
printf '%-14s %12s %8s %8s %8s %8s\n' target executions cov ft corpus crashes
for name in "${targets[@]}"; do
  # The fork mode's last progress line: "#N: cov: C ft: F corp: ... crash: a/b/c".
  last=$(grep -E '^#[0-9]+: cov:' "$dir/logs/$name.log" | tail -1)
  execs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
  cov=$(grep -oE 'cov: [0-9]+' <<<"$last" | cut -d' ' -f2)
  ft=$(grep -oE 'ft: [0-9]+' <<<"$last" | cut -d' ' -f2)
  corpus=$(find "$dir/corpus/$name" -type f | wc -l)
  found=$(find "$dir/crashes/$name" -type f | wc -l)
  ((found > 0)) && crashed=1
  printf '%-14s %12s %8s %8s %8s %8s\n' "$name" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$corpus" "$found"
done
if ((crashed)); then
  echo "fuzz: crashing inputs in $dir/crashes/; what broke, per target:"
  for name in "${targets[@]}"; do
    grep -hE 'property broken|runtime error|ERROR: (Address|Leak)Sanitizer' "$dir/logs/$name.log" |
      sed -E 's/==[0-9]+==//; s/(runtime error: [a-z -]+).*/\1/; s/ on address.*//' | sort | uniq -c | sed "s|^|  $name: |"
  done
  exit 1
fi
echo "fuzz: no crashes"
