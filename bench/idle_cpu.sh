#!/usr/bin/env bash
# CPU time of an idle door: starts cardix in local mode in a pty (script(1)),
# answers the two log-on questions, waits at the main menu, and reads the
# program's user + system time from /proc/PID/stat over an idle stretch.
#   bench/idle_cpu.sh [SECONDS]      (default 10; CARDIX_BIN overrides build/cardix)
# Prints the milliseconds of CPU used in that time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bin=${CARDIX_BIN:-$root/build/cardix}
seconds=${1:-10}
[[ -x $bin ]] || { echo "idle_cpu: $bin not built (cmake --build build)" >&2; exit 1; }
bin=$(readlink -f "$bin")

work=$(mktemp -d /tmp/cardix-idle-XXXXXX)
pid=""
runner=""
cleanup() {
  exec 3>&- 2>/dev/null || true
  if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  fi
  [[ -n $runner ]] && kill "$runner" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cp examples/cardix.cfg "$work/cardix.cfg"
mkfifo "$work/keys"

# The door's terminal: a pty of 80 x 25 that script(1) feeds from the fifo.
(cd "$work" && exec env TERM=xterm-256color LINES=25 COLUMNS=80 \
  script -qfec "stty rows 25 cols 80; exec '$bin' cardix.cfg LOCAL" /dev/null \
  <"$work/keys" >"$work/screen" 2>&1) &
runner=$!
exec 3>"$work/keys"

wait_for() {  # text on the screen, within 10 seconds
  for _ in $(seq 100); do
    grep -aq -- "$1" "$work/screen" && return 0
    sleep 0.1
  done
  echo "idle_cpu: \"$1\" never appeared" >&2
  exit 1
}
# The door's process: the one running $bin in $work.
for _ in $(seq 100); do
  for p in /proc/[0-9]*; do
    if [[ $(readlink "$p/exe" 2>/dev/null) == "$bin" && $(readlink "$p/cwd" 2>/dev/null) == "$work" ]]; then
      pid=${p#/proc/}
    fi
  done
  [[ -n $pid ]] && break
  sleep 0.1
done
[[ -n $pid ]] || { echo "idle_cpu: the door did not start" >&2; exit 1; }

wait_for "complete name"
printf 'jane doe\r' >&3
wait_for "ANSI graphics"
printf 'Y\r' >&3
wait_for "Your Choice"
sleep 1  # let the title settle

# utime + stime of /proc/PID/stat, in clock ticks (10 ms each on most
# kernels); /proc/PID/schedstat gives the same time in nanoseconds.
ticks() { sed 's/.*) //' "/proc/$pid/stat" | awk '{print $12 + $13}'; }
nanos() { [[ -r /proc/$pid/schedstat ]] && awk '{print $1}' "/proc/$pid/schedstat" || echo 0; }
hz=$(getconf CLK_TCK)
before=$(ticks) before_ns=$(nanos)
sleep "$seconds"
after=$(ticks) after_ns=$(nanos)
echo "idle CPU: $(((after - before) * 1000 / hz)) ms in $seconds s" \
  "(scheduler: $(awk -v a="$before_ns" -v b="$after_ns" 'BEGIN {printf "%.3f", (b - a) / 1e6}') ms;" \
  "pid $pid, $bin)"

printf '4' >&3
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
