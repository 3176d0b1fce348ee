#!/usr/bin/env bash
# CPU time of a door that waits: in the game's key wait at the main menu, in
# an input field (the quit prompt of the play screen), and in a timed wait
# (the 10 seconds of "Ansi not detected" for a caller without ANSI), each in
# local mode and for a caller on standard I/O; and in a sysop's chat (F10 at
# the quit prompt), which runs inside the input field.
#
#   bench/idle_input.sh [SECONDS] [CASE...]
#     SECONDS  the idle stretch measured (default 10; the timed wait lasts
#              10 seconds from its text, so it is measured for at most 9.5)
#     CASE     local-menu local-input local-wait local-chat stdio-menu
#              stdio-input stdio-wait (default: all seven)
#   CARDIX_BIN overrides build/cardix.
#
# Each case starts cardix in a pty of 80 x 25 (script(1), keys through a
# fifo), brings it to the wait, and reads the CPU the process used over the
# stretch: the scheduler's run time (/proc/PID/task/*/schedstat, in ns, user
# and system together) and, as a cross-check, utime + stime in clock ticks.
# One line per case, in milliseconds.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bin=${CARDIX_BIN:-$root/build/cardix}
seconds=${1:-10}
shift || true
cases=("$@")
[[ ${#cases[@]} -gt 0 ]] ||
  cases=(local-menu local-input local-wait local-chat stdio-menu stdio-input stdio-wait)
[[ -x $bin ]] || { echo "idle_input: $bin not built (cmake --build build)" >&2; exit 1; }
bin=$(readlink -f "$bin")
hz=$(getconf CLK_TCK)

# The running case's processes and directory, for the cleanup.
work="" pid="" runner=""
stop_case() {
  exec 3>&- 2>/dev/null || true
  if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  fi
  if [[ -n $runner ]]; then
    kill "$runner" 2>/dev/null || true
    wait "$runner" 2>/dev/null || true
  fi
  [[ -n $work ]] && rm -rf "$work"
  work="" pid="" runner=""
}
trap stop_case EXIT

wait_for() {  # text in what the door wrote, within 15 seconds
  for _ in $(seq 150); do
    grep -aq -- "$1" "$work/screen" && return 0
    sleep 0.1
  done
  echo "idle_input: \"$1\" never appeared" >&2
  return 1
}

# Run time in ns of all the door's threads, and utime + stime in ticks.
run_ns() { cat /proc/"$pid"/task/*/schedstat | awk '{n += $1} END {printf "%d", n}'; }
ticks() { sed 's/.*) //' "/proc/$pid/stat" | awk '{print $12 + $13}'; }

# DOOR.SYS of a Linux BBS; line 20 is the caller's graphics ("GR" or "NG").
door_sys() {
  printf '%s\n' "COM1:" 38400 8 1 N Y N Y Y "JOHN SMITH" "Springfield, IL" 555-123-4567 \
    555-765-4321 SECRET 100 12 12/20/26 3600 60 "$1" 24 N 1,2,3 1 12/31/99 7 Z 0 0 0 9999
}

run_case() {
  local name=$1 line=${1%-*} wait=${1#*-}
  work=$(mktemp -d /tmp/cardix-idle-XXXXXX)
  printf 'door.sys\nIdle Test BBS\nJane\nSysop\n0\n5\n3\nNONE\nNONE\n' >"$work/cardix.cfg"
  local graphics=GR answer=Y
  if [[ $wait == wait ]]; then graphics=NG answer=N; fi
  door_sys "$graphics" >"$work/door.sys"
  local args="cardix.cfg"
  [[ $line == local ]] && args="cardix.cfg LOCAL"
  mkfifo "$work/keys"

  (cd "$work" && exec env TERM=xterm-256color LINES=25 COLUMNS=80 \
    script -qfec "stty rows 25 cols 80; exec '$bin' $args" /dev/null \
    <"$work/keys" >"$work/screen" 2>&1) &
  runner=$!
  exec 3>"$work/keys"
  for _ in $(seq 100); do
    for p in /proc/[0-9]*; do
      if [[ $(readlink "$p/exe" 2>/dev/null) == "$bin" &&
        $(readlink "$p/cwd" 2>/dev/null) == "$work" ]]; then
        pid=${p#/proc/}
      fi
    done
    [[ -n $pid ]] && break
    sleep 0.1
  done
  [[ -n $pid ]] || { echo "idle_input: the door did not start" >&2; return 1; }

  if [[ $line == local ]]; then
    wait_for "complete name"
    printf 'jane doe\r' >&3
    wait_for "ANSI graphics"
    printf '%s\r' "$answer" >&3
  fi
  local stretch=$seconds
  case $wait in
    menu)
      wait_for "Your Choice"
      sleep 1
      ;;
    input | chat)
      wait_for "Your Choice"
      sleep 1  # the menu's key wait throws away keys typed before it
      printf '3' >&3
      wait_for "Waiting For"
      sleep 1
      printf 'q' >&3
      wait_for "YOU SURE"
      sleep 1
      if [[ $wait == chat ]]; then
        printf '\033[21~' >&3  # F10 as an xterm sends it
        wait_for "Sysop started chat"
        sleep 1
      fi
      ;;
    wait)
      wait_for "Ansi not detected"
      stretch=$(awk -v s="$seconds" 'BEGIN {print (s > 9.5) ? 9.5 : s}')
      ;;
  esac

  local ns0 t0 ns1 t1
  ns0=$(run_ns) t0=$(ticks)
  sleep "$stretch"
  ns1=$(run_ns) t1=$(ticks)
  kill -0 "$pid" 2>/dev/null || { echo "idle_input: the door ended during $name" >&2; return 1; }
  awk -v n="$name" -v s="$stretch" -v ns=$((ns1 - ns0)) -v tk=$((t1 - t0)) -v hz="$hz" \
    'BEGIN {printf "%-12s %7.3f ms CPU in %s s  (ticks: %d ms)\n", n, ns / 1e6, s, tk * 1000 / hz}'
  stop_case
}

echo "idle_input: $bin, $(nproc) cores"
for c in "${cases[@]}"; do
  case $c in
    local-menu | local-input | local-wait | local-chat | stdio-menu | stdio-input | stdio-wait)
      run_case "$c"
      ;;
    *) echo "idle_input: unknown case $c" >&2; exit 2 ;;
  esac
done
