#!/usr/bin/env python3
"""A monkey soak of the real program (run through scripts/soak.sh).

Rounds of visits: in each round every node starts one visit of the built
cardix on the standard-I/O line of a pty, all nodes in one directory sharing
one CARDIX.DAT, under libfaketime at the round's date (the dates move forward
through several months, and about one round in three starts a minute before a
month ends, half of its nodes' callers coming in just after midnight). A
monkey types keys the game knows, random bytes 0-255 and escape sequences,
and ends the visit by letting it run, hanging up, SIGTERM or SIGKILL at a
random moment.

After every round: each visit exited with code 0 within its bound (SIGKILLed
ones excepted) and wrote no sanitizer report; CARDIX.DAT has the player
file's layout (4,283 bytes, 50 records of 84 bytes at 84 k - 1, dates
MM-DD-YYYY, finite scores, day marks 0/1/2, rows 2 to 50 sorted); every day
CARDIX.LOG reports saved by a visit begun in the file's month is in it (the
row, its day mark, at least the month total logged), and a month that closed
crowned a champion with at least the best month total saved in it; nothing
but the door's own files is left in the directory. At the end no process is
left in it. Exits non-zero when anything failed.
"""

import argparse
import datetime
import fcntl
import os
import random
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

FAKETIME_LIBS = [
    "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
    "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
    "/usr/lib/arm-linux-gnueabihf/faketime/libfaketime.so.1",
    "/usr/lib/faketime/libfaketime.so.1",
]

CALLERS = [
    "JOHN SMITH", "JANE DOE", "ANNA BELL", "PAT SYSOP", "BOB JONES", "ZOE ADAMS",
    "MAX POWER", "LI WEI", "OLA NORDMANN", "JOSE GARCIA", "KIM LEE", "EVA GREEN",
    "TOM THUMB", "AMY POND", "RAJ PATEL", "IDA WELLS",
]

# Keys the game reads: the menu, moves, the quit question, Enter, cursor keys.
# What the monkey types at each of the game's prompts (the last one on the
# caller's screen), most of the time; the rest is random bytes and escapes.
# Marking (5) and checking (0) score; a second game, or a "no" to another
# one, makes a day that is saved.
DIGITS = [str(d).encode() for d in range(10)]
ARROWS = [b"\x1b[A", b"\x1b[B", b"\x1b[C", b"\x1b[D", b"\x1bOA", b"\x1bOD"]
PROMPT_KEYS = [
    (b"Your Choice", [b"3"] * 8 + [b"1", b"2", b"4", b"\r"]),
    (b"Waiting For Your Move", [b"5"] * 6 + [b"0"] * 3 + DIGITS + ARROWS + [b"N"] * 4 + [b"Q", b"V"]),
    (b"Play Another Game", [b"Y", b"N", b"N", b"y", b"\r"]),
    (b"YOU SURE?", [b"Y", b"N"]),
    (b"Play Another Day", [b"Y", b"N", b"N"]),
    (b"THE SCORES?", [b"Y", b"N", b"N"]),
    (b"ANY KEY]", [b"\r", b" ", b"x"]),
    (b"ontinous?", [b"Y", b"N", b"C", b"\r"]),
]
OTHER_KEYS = [b"3", b"Y", b"N", b"Q", b"C", b"\r", b" "] + DIGITS + ARROWS

ESCAPES = [
    b"\x1b", b"\x1b[", b"\x1b[6n", b"\x1b[5n", b"\x1b]0;caller\x07", b"\x1b]0;unterminated",
    b"\x1b[?1049h", b"\x1b[2J", b"\x1bP1$r\x1b\\", b"\x1b[0;0R", b"\x1b[24;80R",
    b"\x1b[1;5A", b"\x1b[15~", b"\x1bOP", b"\x1b[M !!", b"\xff\xfb\x01", b"\xff\xf4",
    b"\xc3\xa9", b"\xe2\x99\xa5", b"\xf0\x9f\x98\x80", b"\xc0\xaf",
]

ALLOWED_FILES = {"CARDIX.DAT", "CARDIX.LCK", "CARDIX.LOG", "CARDIX.LOG.1", "SCORES.TXT",
                 "SCORES.ANS"}

LOG_SAVE = re.compile(
    r"^(\d\d)-(\d\d)-(\d{4}) (\d\d:\d\d:\d\d) node (\S+)  day saved: (.*), day ?(-?\d+),"
    r" ?(-?[\d.]+(?:E[-+]?\d+)?) points, month total ?(-?[\d.]+(?:E[-+]?\d+)?)$")

DATE = re.compile(rb"^\d\d-\d\d-\d{4}$")


def door_sys(name, node, graphics):
    lines = ["COM1:", "38400", "8", str(node), "N", "Y", "N", "Y", "Y", name,
             "SPRINGFIELD, IL", "217-555-1212", "217-555-1212", "", "110", "42",
             "12-21-2026", "3600", "60", "GR" if graphics else "NG", "24", "N", "1", "1",
             "01-01-2099", "17", "Z", "0", "0", "0", "9999"]
    return "".join(line + "\r\n" for line in lines)


def random_key(rng, screen):
    r = rng.random()
    if r < 0.75:
        at, keys = max(((screen.rfind(text), keys) for text, keys in PROMPT_KEYS),
                       key=lambda found: found[0])
        return rng.choice(keys if at >= 0 else OTHER_KEYS)
    if r < 0.9:
        return bytes([rng.randrange(256)])
    if r < 0.97:
        return rng.choice(ESCAPES)
    params = ";".join(str(rng.randrange(1000)) for _ in range(rng.randrange(4)))
    return b"\x1b[" + params.encode() + bytes([rng.randrange(0x40, 0x7f)])


# ---- the player file ----

def check_player_file(path):
    """Problems with CARDIX.DAT's layout, and its rows (name, marks, total)."""
    try:
        data = open(path, "rb").read()
    except OSError as e:
        return [f"cannot read: {e}"], None, []
    problems = []
    if len(data) != 4283:
        problems.append(f"{len(data)} bytes, not 4283")
        data = data.ljust(4283, b"\0")
    rows = []
    for k in range(1, 51):
        r = data[84 * k - 1:84 * k + 83]
        name, last_on, start = r[0:25], r[25:35], r[43:53]
        total, best = struct.unpack("<ff", r[35:43])
        marks = r[53:84]
        for what, date in (("last on", last_on), ("start", start)):
            if not DATE.match(date):
                problems.append(f"record {k}: {what} date {date!r}")
        for what, value in (("total", total), ("best", best)):
            if value != value or value in (float("inf"), float("-inf")):
                problems.append(f"record {k}: {what} {value}")
        if marks.strip(b"012"):
            problems.append(f"record {k}: day marks {marks!r}")
        rows.append((name.decode("latin-1"), marks.decode("latin-1"), total, start))
    for k in range(2, 50):
        if rows[k - 1][2] < rows[k][2]:
            problems.append(f"rows {k} and {k + 1} out of order")
    first_start = rows[0][3].decode("latin-1")
    month = (int(first_start[6:10]), int(first_start[0:2])) if DATE.match(rows[0][3]) else None
    return problems, month, rows


# ---- one visit ----

class Visit:
    def __init__(self, index, node, name, when, mode, duration, args, env, work, logs):
        self.index, self.node, self.name, self.when = index, node, name, when
        self.mode, self.duration = mode, duration
        self.args, self.env, self.work = args, env, work
        self.stderr_path = os.path.join(logs, f"visit{index:05d}.stderr")
        self.tail = b""
        self.started_output = False
        self.ended = None  # what the monkey did at the end: hangup, SIGTERM, SIGKILL
        self.deadline = None
        self.status = None
        self.hung = False
        self.master = None
        self.proc = None

    def start(self):
        master, slave = os.openpty()
        attrs = termios.tcgetattr(slave)  # a BBS's pty: cooked, as the door finds it
        termios.tcsetattr(slave, termios.TCSANOW, attrs)
        with open(self.stderr_path, "wb") as err:
            self.proc = subprocess.Popen(
                self.args, cwd=self.work, env=self.env, stdin=slave, stdout=slave, stderr=err,
                start_new_session=True, close_fds=True,
                preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        fl = fcntl.fcntl(master, fcntl.F_GETFL)
        fcntl.fcntl(master, fcntl.F_SETFL, fl | os.O_NONBLOCK)
        self.master = master
        self.t0 = time.monotonic()
        self.next_key = self.t0

    def read(self):
        if self.master is None:
            return
        try:
            while True:
                chunk = os.read(self.master, 65536)
                if not chunk:
                    break
                self.started_output = True
                self.tail = (self.tail + chunk)[-4096:]
        except (BlockingIOError, InterruptedError):
            pass
        except OSError:  # EIO: the door has closed its side
            pass

    def hang_up(self):
        if self.master is not None:
            os.close(self.master)
            self.master = None

    def type(self, rng):
        if self.master is None or not self.started_output:
            return
        now = time.monotonic()
        if now < self.next_key:
            return
        keys = b"".join(random_key(rng, self.tail)
                        for _ in range(rng.choice([1, 1, 1, 1, 2, 5, 20])))
        try:
            os.write(self.master, keys)
        except (BlockingIOError, InterruptedError):
            pass
        except OSError:
            pass
        self.next_key = now + rng.choice([0.02, 0.05, 0.1, 0.2, 0.3, 0.5, 1.0])

    def poll(self, rng, bound):
        """Advances the visit; True once it is over."""
        if self.status is not None:
            return True
        now = time.monotonic()
        self.read()
        status = self.proc.poll()
        if status is not None:
            self.status = status
            self.hang_up()
            # The last of what the caller saw, for a failure's report.
            with open(self.stderr_path[:-len("stderr")] + "screen", "wb") as f:
                f.write(self.tail)
            return True
        if self.ended is None and now - self.t0 >= self.duration:
            self.ended = self.mode
            if self.mode == "SIGTERM":
                self.proc.send_signal(signal.SIGTERM)
            elif self.mode == "SIGKILL":
                self.proc.send_signal(signal.SIGKILL)
            else:
                self.ended = "hangup"
                self.hang_up()
            self.deadline = now + bound
        elif self.deadline is not None and now > self.deadline and not self.hung:
            self.hung = True
            self.proc.send_signal(signal.SIGKILL)
        else:
            self.type(rng)
        return False

    def problems(self):
        out = []
        if self.hung:
            out.append(f"still running {self.ended and 'after ' + self.ended}: killed")
        elif self.ended == "SIGKILL" and self.status == -signal.SIGKILL:
            pass
        elif self.status != 0:
            out.append(f"exit status {self.status} (ended by {self.ended or 'itself'})")
        try:
            err = open(self.stderr_path, "rb").read()
        except OSError:
            err = b""
        for marker in (b"ERROR: AddressSanitizer", b"ERROR: LeakSanitizer", b"runtime error:"):
            if marker in err:
                line = err[err.index(marker):].split(b"\n")[0].decode("latin-1")
                out.append(f"sanitizer: {line}")
        return out


# ---- the soak ----

def next_date(rng, when, round_index):
    """The round's start, forward from `when`, and the midnight that ends its
    month when the round starts a minute or so before it (every third round);
    else None."""
    if round_index % 3 == 2:
        month_start = when.replace(day=1, hour=0, minute=0, second=0)
        first_next = (month_start + datetime.timedelta(days=32)).replace(day=1)
        end = first_next - datetime.timedelta(seconds=rng.randrange(20, 100))
        if end > when:
            return end, first_next
    days = rng.randrange(1, 7)
    later = when + datetime.timedelta(days=days)
    return later.replace(hour=rng.randrange(8, 22), minute=rng.randrange(60),
                         second=rng.randrange(60)), None


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--visits", type=int, default=120)
    ap.add_argument("--nodes", type=int, default=8)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--build", default="build", help="build directory holding cardix")
    ap.add_argument("--visit-seconds", type=float, default=45,
                    help="longest a visit is typed at before it is ended")
    ap.add_argument("--bound", type=float, default=15,
                    help="seconds a visit has to exit after a hang-up or SIGTERM")
    ap.add_argument("--dir", help="work directory (default: a new one under /tmp)")
    ap.add_argument("--keep", action="store_true", help="keep the work directory")
    a = ap.parse_args()
    if a.nodes < 1 or a.nodes > len(CALLERS) or a.visits < 1:
        ap.error(f"need 1 to {len(CALLERS)} nodes and at least one visit")

    program = os.path.abspath(os.path.join(a.build, "cardix"))
    if not os.access(program, os.X_OK):
        sys.exit(f"soak: no program at {program} (build it first)")
    faketime = next((p for p in FAKETIME_LIBS if os.path.exists(p)), None)
    if not faketime:
        sys.exit("soak: libfaketime.so.1 not found (scripts/install-deps.sh installs it)")

    rng = random.Random(a.seed)
    work = a.dir or tempfile.mkdtemp(prefix="cardix-soak-")
    os.makedirs(work, exist_ok=True)
    logs = tempfile.mkdtemp(prefix="cardix-soak-logs-")
    for node in range(1, a.nodes + 1):
        os.makedirs(os.path.join(work, f"node{node}"), exist_ok=True)
    print(f"soak: {a.visits} visits on {a.nodes} nodes, seed {a.seed}, program {program}")
    print(f"soak: work directory {work}, visit logs {logs}")

    counts = dict(visits=0, exited_0=0, saves=0, saves_checked=0, saves_closed_month=0,
                  hangups=0, sigterm=0, sigkill=0, natural=0, midnight_rounds=0, rollovers=0,
                  rounds=0)
    failures = []
    when = datetime.datetime(2026, 12, 20, 10, 0, 0)
    log_offset = 0
    months_seen = set()
    file_month_before = None
    # The highest month total the log reported saved, per month a visit began
    # in: the champion crowned when that month closes has at least this.
    best_of_month = {}
    index = 0
    round_index = 0
    while index < a.visits:
        when, midnight = next_date(rng, when, round_index)
        if midnight:
            counts["midnight_rounds"] += 1
        visits = []
        for node in range(1, min(a.nodes, a.visits - index) + 1):
            name = CALLERS[(node + 3 * round_index) % len(CALLERS)]
            with open(os.path.join(work, f"node{node}", "door.sys"), "w", newline="") as f:
                f.write(door_sys(name, node, rng.random() < 0.9))
            with open(os.path.join(work, f"node{node}.cfg"), "w", newline="") as f:
                f.write(f"node{node}/door.sys\nSoak BBS\nPat\nSysop\n0\n"
                        f"{rng.randrange(2, 6)}\n{rng.randrange(1, 4)}\nSCORES.TXT\nSCORES.ANS\n")
            args = [program, f"node{node}.cfg"] + (["UTF8"] if rng.random() < 0.2 else [])
            # Across a month end, the second half of the nodes get callers who
            # come in just after midnight: their visits roll the month over
            # while the others still play in the old one.
            start = when + datetime.timedelta(seconds=rng.random() * 2)
            if midnight and node > a.nodes // 2:
                start = midnight + datetime.timedelta(seconds=rng.uniform(1, 30))
            months_seen.add((start.year, start.month))
            env = dict(os.environ)
            env.update({
                "LD_PRELOAD": faketime,
                "FAKETIME": "@" + start.strftime("%Y-%m-%d %H:%M:%S"),
                "FAKETIME_DONT_FAKE_MONOTONIC": "1",
                "FAKETIME_NO_CACHE": "1",
                "TERM": "xterm",
                "ASAN_OPTIONS": "verify_asan_link_order=0:" + os.environ.get("ASAN_OPTIONS", ""),
            })
            mode = rng.choices(["natural", "hangup", "SIGTERM", "SIGKILL"], [4, 2, 2, 1.5])[0]
            duration = a.visit_seconds if mode == "natural" else rng.uniform(2, a.visit_seconds)
            v = Visit(index, node, name, start, mode, duration, args, env, work, logs)
            v.start()
            visits.append(v)
            index += 1
            time.sleep(rng.random() * 0.3)
        pending = list(visits)
        while pending:
            masters = [v.master for v in pending if v.master is not None]
            if masters:
                select.select(masters, [], [], 0.02)
            else:
                time.sleep(0.02)
            pending = [v for v in pending if not v.poll(rng, a.bound)]
        round_index += 1
        counts["rounds"] += 1

        for v in visits:
            counts["visits"] += 1
            counts["exited_0"] += v.status == 0
            if v.ended == "hangup":
                counts["hangups"] += 1
            elif v.ended in ("SIGTERM", "SIGKILL"):
                counts[v.ended.lower()] += 1
            else:
                counts["natural"] += 1
            for p in v.problems():
                failures.append(f"visit {v.index} (node {v.node}, {v.when}): {p}")

        # The file as the round left it, and the days the log says were saved.
        data_path = os.path.join(work, "CARDIX.DAT")
        problems, file_month, rows = check_player_file(data_path)
        for p in problems[:5]:
            failures.append(f"round {round_index}: CARDIX.DAT: {p}")
        if len(problems) > 5:
            failures.append(f"round {round_index}: CARDIX.DAT: {len(problems) - 5} problems more")
        log_path = os.path.join(work, "CARDIX.LOG")
        try:
            with open(log_path, "rb") as f:
                f.seek(log_offset if os.path.getsize(log_path) >= log_offset else 0)
                new_lines = f.read()
                log_offset = f.tell()
        except OSError:
            new_lines = b""
        for line in new_lines.decode("latin-1").splitlines():
            m = LOG_SAVE.match(line)
            if not m:
                continue
            counts["saves"] += 1
            name, day, total = m.group(6), int(m.group(7)), float(m.group(9))
            # The day belongs to the month its visit began in.
            visit = next((v for v in visits if str(v.node) == m.group(5)), None)
            began = (visit.when.year, visit.when.month) if visit else None
            if began and total > best_of_month.get(began, (float("-inf"), ""))[0]:
                best_of_month[began] = (total, line)
            if began != file_month:
                counts["saves_closed_month"] += 1
                continue
            counts["saves_checked"] += 1
            row = next((r for r in rows[1:] if r[0].rstrip(" ") == name), None)
            if row is None:
                failures.append(f"round {round_index}: saved, not in CARDIX.DAT: {line}")
            elif not (1 <= day <= 31) or row[1][day - 1] == "0":
                failures.append(f"round {round_index}: day {day} not marked ({row[1]}): {line}")
            elif row[2] < total - 0.001:
                failures.append(f"round {round_index}: month total {row[2]} below: {line}")

        # A month closed in this round: its champion has the best total saved.
        if file_month_before and file_month and file_month != file_month_before:
            counts["rollovers"] += 1
            best = best_of_month.get(file_month_before)
            if best and rows[0][2] < best[0] - 0.001:
                failures.append(f"round {round_index}: {file_month_before} closed with champion "
                                f"{rows[0][0].rstrip()} at {rows[0][2]}, below: {best[1]}")
        file_month_before = file_month

        strays = sorted(e for e in os.listdir(work)
                        if e not in ALLOWED_FILES and not re.match(r"^node\d+(\.cfg)?$", e))
        for node in range(1, a.nodes + 1):
            strays += [f"node{node}/{e}" for e in os.listdir(os.path.join(work, f"node{node}"))
                       if e != "door.sys"]
        if strays:
            failures.append(f"round {round_index}: left in the directory: {' '.join(strays)}")
            for s in strays:  # so that the next round's report shows only its own
                p = os.path.join(work, s)
                shutil.rmtree(p) if os.path.isdir(p) else os.remove(p)
        print(f"soak: round {round_index} at {when}: {len(visits)} visits, "
              f"{counts['saves']} saves so far, {len(failures)} failures so far", flush=True)

    left = []
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                if os.readlink(f"/proc/{pid}/cwd").startswith(os.path.realpath(work)):
                    left.append(pid)
            except OSError:
                pass
    if left:
        failures.append(f"processes left in the work directory: {' '.join(left)}")

    counts["months"] = len(months_seen)
    print("soak: " + ", ".join(f"{k.replace('_', ' ')} {v}" for k, v in counts.items()))
    for f in failures:
        print("FAIL " + f)
    print(f"soak: {len(failures)} failures")
    if not a.keep and not failures:
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(logs, ignore_errors=True)
    else:
        print(f"soak: kept {work} and {logs}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
