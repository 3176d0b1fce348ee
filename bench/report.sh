#!/usr/bin/env bash
# The figures Cardix promises, measured in one run beside the trivial door
# (bench/trivial_door.c: greets, waits in poll(), one 79-byte write per key),
# with the goal of each. Takes about three minutes: every wait is measured
# idle for 10 seconds, the menu and the board for 30.
#
#   bench/report.sh [BUILD_DIR]    default build/ (configured with -DCARDIX_BENCH=ON)
#   CARDIX_BIN=path                measure another cardix with the same meter
#
# The meter (bench/door_meter.cpp) runs the door as a BBS does: on a pty
# (standard I/O), on an inherited socket (SOCKET=3, nothing on standard
# I/O), and on a socket with the sysop's view on a pty; strace counts the
# system calls per cursor key and those of a start to its first wait.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
meter=$build/bench/door_meter
trivial=$build/bench/trivial_door
cardix=${CARDIX_BIN:-$build/cardix}
for f in "$meter" "$trivial" "$cardix"; do
  [[ -x $f ]] || { echo "report: $f not built (cmake -DCARDIX_BENCH=ON, then build)" >&2; exit 1; }
done
command -v strace >/dev/null || { echo "report: strace is needed (scripts/install-deps.sh)" >&2; exit 1; }

# A program's resident pages depend on how its file came into the page cache:
# just linked (written) it maps in small pieces, once read from the disk in
# large ones. The pages of both programs are dropped from the cache first, so
# that every run measures them as installed and started for the first time.
for f in "$trivial" "$cardix"; do
  sync "$f" && dd if="$f" iflag=nocache count=0 status=none
done

out=$(mktemp -d /tmp/cardix-report-XXXXXX)
trap 'rm -rf "$out"' EXIT
"$meter" trivial "$trivial" >"$out/trivial"
"$meter" cardix "$cardix" >"$out/cardix"

echo "bench/report.sh: $(readlink -f "$cardix"), $(nproc) cores, $(date -u +%Y-%m-%d)"
awk -v T="$out/trivial" -v C="$out/cardix" '
  BEGIN {
    while ((getline l < T) > 0) { split(l, f, " "); t[f[1]] = f[2] }
    while ((getline l < C) > 0) { split(l, f, " "); c[f[1]] = f[2] }
    line = "|---|---:|---:|---|"
    print "| figure | trivial door | Cardix | goal |"
    print line
    for (l in a) delete a
    row("exec -> first byte, pty (ms)", t["first_byte_ms.pty"], c["first_byte_ms.pty"],
        ratio("first_byte_ms.pty") " of the trivial door; goal <= 1.3x")
    row("exec -> first byte, socket (ms)", t["first_byte_ms.socket"], c["first_byte_ms.socket"],
        ratio("first_byte_ms.socket") " of the trivial door; goal <= 1.3x")
    for (j = 1; j <= 2; j++) {
      l = j == 1 ? "pty" : "socket"
      row("start-up CPU to the first wait, " l " (ms)", "", c["start_cpu_ms." l],
          "<= 1.6 ms" mark(c["start_cpu_ms." l] <= 1.6))
      row("system calls to the first wait, new board, " l, "", c["start_calls." l],
          "<= 120" mark(c["start_calls." l] <= 120))
      row("system calls to the first wait, CARDIX.DAT there, " l, "", c["start_calls_played." l],
          "<= 120" mark(c["start_calls_played." l] <= 120))
    }
    rss = max(c["rss_kib.pty"], c["rss_kib.socket"])
    row("peak RSS (KiB)", t["rss_kib.pty"], rss, "<= 1894 KiB" mark(rss <= 1894))
    row("peak RSS with the sysop view (KiB)", "", c["rss_kib.socket_view"], "")
    split("menu board input timed chat", waits, " ")
    for (i = 1; i <= 5; i++) {
      w = waits[i]
      row("idle CPU per 10 s, " w " (ms)", w == "menu" ? t["idle_cpu_ms.menu"] : "",
          c["idle_cpu_ms." w], "<= 1 ms" mark(c["idle_cpu_ms." w] <= 1))
      # At the menu and the board the door sleeps until the status line
      # shows the next minute: measured over 30 s there.
      goal = (w == "menu" || w == "board") ? 0.05 : 1.05
      row("wake-ups per s, " w, w == "menu" ? t["idle_wakeups_per_s.menu"] : "",
          c["idle_wakeups_per_s." w], "<= " (goal < 1 ? goal : 1) mark(c["idle_wakeups_per_s." w] <= goal))
    }
    split("pty socket", lines, " ")
    for (j = 1; j <= 2; j++)
      for (i = 1; i <= 4; i++) {
        k = "hangup_ms." lines[j] "." waits[i]
        goal = waits[i] == "menu" ? 0.8 : waits[i] == "board" ? 1.5 : 3
        row("hang-up -> exit, " lines[j] ", " waits[i] " (ms)",
            waits[i] == "menu" ? t["hangup_ms." lines[j] ".menu"] : "", c[k],
            "<= " goal " ms" mark(c[k] <= goal))
      }
    row("key -> last byte, pty (ms)", t["key_ms.pty"], c["key_ms.pty"], "")
    row("key -> last byte, socket (ms)", t["key_ms.socket"], c["key_ms.socket"], "")
    row("writes per cursor key, pty", t["writes_per_key.pty"], c["writes_per_key.pty"],
        "1" mark(c["writes_per_key.pty"] <= 1))
    row("writes per cursor key, socket", t["writes_per_key.socket"], c["writes_per_key.socket"],
        "1" mark(c["writes_per_key.socket"] <= 1))
    row("system calls per cursor key, pty", t["syscalls_per_key.pty"], c["syscalls_per_key.pty"],
        "<= 3" mark(c["syscalls_per_key.pty"] <= 3))
    row("system calls per cursor key, socket", t["syscalls_per_key.socket"],
        c["syscalls_per_key.socket"], "<= 3" mark(c["syscalls_per_key.socket"] <= 3))
    row("writes per cursor key, socket + sysop view", "", c["writes_per_key.socket_view"],
        "2: one to the caller, one to the view" mark(c["writes_per_key.socket_view"] <= 2))
    row("writes to the view per cursor key", "", c["terminal_writes_per_key.socket_view"],
        "1" mark(c["terminal_writes_per_key.socket_view"] <= 1))
    row("system calls per cursor key, socket + sysop view", "",
        c["syscalls_per_key.socket_view"], "<= 7" mark(c["syscalls_per_key.socket_view"] <= 7))
    row("bytes per deal", "", c["deal_bytes"], "")
    row("bytes per cursor move", "79", c["move_bytes"], "")
  }
  function ratio(k) { return t[k] > 0 ? sprintf("%.2fx", c[k] / t[k]) mark(c[k] <= 1.3 * t[k]) : "" }
  function mark(ok) { return ok ? " (met)" : " (NOT met)" }
  function max(a, b) { return a + 0 > b + 0 ? a : b }
  function num(v) { return v == "" ? "" : (v + 0 == int(v + 0) ? sprintf("%d", v) : sprintf("%.2f", v)) }
  function row(name, tv, cv, goal) { printf "| %s | %s | %s | %s |\n", name, num(tv), num(cv), goal }
'

# The game server: Cardix per connection behind systemd-socket-activate
# (bench/server_meter.cpp), against a local start on a pty (the first table's
# figure) and the trivial door behind the same listener.
server_meter=$build/bench/server_meter
if [[ -x $server_meter && -x /usr/bin/systemd-socket-activate ]]; then
  "$server_meter" "$cardix" "$trivial" >"$out/server"
  echo
  awk -v C="$out/cardix" -v S="$out/server" '
    BEGIN {
      while ((getline l < C) > 0) { split(l, f, " "); c[f[1]] = f[2] }
      while ((getline l < S) > 0) { split(l, f, " "); s[f[1]] = f[2] }
      local = c["first_byte_ms.pty"]
      print "| game server figure | Cardix | goal |"
      print "|---|---:|---|"
      row("connection -> first byte, RLOGIN (ms)", s["server_first_byte_ms.rlogin"],
          ratio(s["server_first_byte_ms.rlogin"]))
      row("connection -> first byte, TELNET (ms)", s["server_first_byte_ms.telnet"],
          ratio(s["server_first_byte_ms.telnet"]))
      row("connection -> first byte, trivial door, same listener (ms)",
          s["server_first_byte_ms.trivial"], "the activator alone")
      row("connection -> first screen byte, RLOGIN (ms)", s["server_screen_ms.rlogin"],
          "after the board password yescrypt check")
      row("memory per connection at the menu, PSS (KiB)", s["server_pss_kib"], "10 calls at once")
      row("resident set per connection at the menu (KiB)", s["server_rss_kib"], "")
      row("peak resident set of a call (KiB)", s["server_hwm_kib"], "yescrypt needs 16 MiB while it checks")
      row("systemd-socket-activate resident set (KiB)", s["listener_rss_kib"], "the only resident process")
    }
    function ratio(v) {
      return local > 0 ? sprintf("%.2fx", v / local) " of a local start on a pty (" num(local) \
                         " ms); goal <= 1.5x" (v <= 1.5 * local ? " (met)" : " (NOT met)") : ""
    }
    function num(v) { return v == "" ? "" : (v + 0 == int(v + 0) ? sprintf("%d", v) : sprintf("%.2f", v)) }
    function row(name, v, goal) { printf "| %s | %s | %s |\n", name, num(v), goal }
  '
fi
