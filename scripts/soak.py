#!/usr/bin/env python3
"""A monkey soak of the real program (run through scripts/soak.sh).

Rounds of visits: in each round every node starts one visit of the built
cardix (its dynamically linked twin, which libfaketime can give a date) on the
standard-I/O line of a pty, all nodes in one directory sharing one CARDIX.DAT,
at the round's date (the dates move forward through several months, and about
one round in three starts a minute before a month ends, half of its nodes'
callers coming in just after midnight). Names are reused across the nodes of a
round, so one caller often plays on two nodes at once. A monkey types keys the
game knows, random bytes 0-255 and escape sequences, and ends the visit by
letting it run, hanging up, SIGTERM, SIGHUP or SIGKILL at a random moment. A
process holding the score file's lock is stopped now and then for 5-80 s
(SIGSTOP, SIGCONT), and a caller who sees "Waiting For The Score File" is often
ended right there (a hang-up, SIGTERM or SIGHUP).

The date: every visit's log lines must carry its fake date; a program that
does not see it (the static build, libfaketime missing) stops the soak at once.

The ledger, per caller and month, from CARDIX.LOG: every day saved (in the
month's table or in a month another node closed), every day kept in a pending
file, every day said to be counted already. Each saved month total minus its
points must be the caller's previous total (the days saved before it and the
pending days merged meanwhile); no day is counted twice; the file's row holds
exactly the days logged (its total the sum of their points, each day marked),
less the pending days whose files are still there; a month that closed crowned
the caller with the highest total. A visit that scored and ended without any
of these lines lost its day; a call cut off in its first game with no points
must not use up the day.

Besides: each visit exited with code 0 within its bound (SIGKILLed ones
excepted) and wrote no sanitizer report; CARDIX.DAT has the player file's
layout; nothing but the door's own files is left in the directory, and no
process. The run is bounded by --visits and --max-minutes. Exits non-zero when
anything failed.
"""

import argparse
import collections
import datetime
import fcntl
import itertools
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

# At most 40 callers: the file keeps 49 rows, and a caller pushed out of the
# table would leave the ledger. Two names have code page 437 letters (the log
# may show them in UTF-8).
CALLERS = [
    "JOHN SMITH", "JANE DOE", "ANNA BELL", "PAT SYSOP", "BOB JONES", "ZOE ADAMS",
    "MAX POWER", "LI WEI", "OLA NORDMANN", "JOSE GARCIA", "KIM LEE", "EVA GREEN",
    "TOM THUMB", "AMY POND", "RAJ PATEL", "IDA WELLS", "NED KELLY", "SUE STORM",
    "DAN BROWN", "LIZ TAYLOR", "RAY CHARLES", "MEG RYAN", "SAM SPADE", "ROY ORBISON",
    "FAY WRAY", "GUS GRISSOM", "HAL JORDAN", "IVY BEAN", "JED CLAMPETT", "KAY STARR",
    "LOU REED", "MIA HAMM", "NAT KING", "OTIS REDDING", "PEG BUNDY", "QUINN FABRAY",
    "REN HOEK", "TIA CARRERE", "J\u00dcRGEN M\u00dcLLER", "REN\u00c9 FRAN\u00c7OIS",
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
PENDING_FILE = re.compile(r"^CARDIX\.PND\.(\d+)\.")

WAIT_NOTICE = b"Waiting For The Score File"

# A log line: date, time, node, event.
LOG_LINE = re.compile(r"^(\d\d)-(\d\d)-(\d{4}) (\d\d:\d\d:\d\d) node (\S+)  (.*)$")
NUMBER = r"(-?[\d.]+(?:E[-+]?\d+)?)"
# A day in a log line: "NAME, day D, P points, month total T" (the numbers
# with the door's leading blank).
DAY_TAIL = re.compile(r"^(.*), day ?(-?\d+), ?" + NUMBER + r" points, month total ?" + NUMBER +
                      r"\.?$")
# The kinds of day lines, by what comes before the day.
DAY_KINDS = [
    ("old month", re.compile(r"^day saved for the month another node closed(?:, now its champion)?: ")),
    ("saved", re.compile(r"^day saved: ")),
    ("pending", re.compile(r"(?:day kept for it|pending)[^:]*: ", re.I)),
    ("counted", re.compile(r"(?:already counted|counted already)[^:]*: ", re.I)),
]
# The panel's "This Game Score" and "Total N Scores" (rows 18 and 19) and
# the "Game N of M" line, as the caller's screen receives them.
SGR = rb"(?:\x1b\[[0-9;]*m)*"
PANEL_VALUE = re.compile(rb"\x1b\[(18|19);[5-7]\d[Hf]" + SGR + rb" ?(-?[0-9]+(?:\.[0-9]+)?)")
GAME_NUMBER = re.compile(rb" Game" + SGR + rb" ?(\d+)" + SGR + rb" of")

DATE = re.compile(rb"^\d\d-\d\d-\d{4}$")
TOL = 0.01


def door_sys(name, node, graphics):
    lines = ["COM1:", "38400", "8", str(node), "N", "Y", "N", "Y", "Y", name,
             "SPRINGFIELD, IL", "217-555-1212", "217-555-1212", "", "110", "42",
             "12-21-2026", "3600", "60", "GR" if graphics else "NG", "24", "N", "1", "1",
             "01-01-2099", "17", "Z", "0", "0", "0", "9999"]
    return "".join(line + "\r\n" for line in lines).encode("cp437")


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


def same_name(name):
    """A name as compared: the door keeps a caller's first and last name
    apart with blanks in the file and the log."""
    return " ".join(name.split())


def log_text(raw):
    """A log line as text: UTF-8, or code page 437 bytes as older logs hold."""
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw.decode("cp437")


def is_dynamic(path):
    """True when the ELF program has an interpreter (is linked dynamically)."""
    try:
        with open(path, "rb") as f:
            head = f.read(64)
            if head[:4] != b"\x7fELF":
                return False
            wide, little = head[4] == 2, head[5] == 1
            e = "<" if little else ">"
            if wide:
                phoff, = struct.unpack(e + "Q", head[32:40])
                phentsize, phnum = struct.unpack(e + "HH", head[54:58])
            else:
                phoff, = struct.unpack(e + "I", head[28:32])
                phentsize, phnum = struct.unpack(e + "HH", head[42:46])
            f.seek(phoff)
            table = f.read(phentsize * phnum)
        return any(struct.unpack(e + "I", table[i * phentsize:i * phentsize + 4])[0] == 3
                   for i in range(phnum))
    except (OSError, struct.error):
        return False


def find_program(build):
    for candidate in ("cardix-dynamic", "tests/e2e/cardix-dynamic", "cardix"):
        path = os.path.abspath(os.path.join(build, candidate))
        if os.access(path, os.X_OK) and is_dynamic(path):
            return path
    return None


# ---- the board, as the caller's screen shows it ----

class Screen:
    """Just enough of a terminal to read the board: cursor positioning,
    clearing, and the bytes printed (code page 437, the suits as bytes 3-6)."""

    def __init__(self):
        self.rows = [bytearray(b" " * 81) for _ in range(26)]
        self.r, self.c = 1, 1
        self.pending = b""

    def feed(self, data):
        data = self.pending + data
        self.pending = b""
        i, n = 0, len(data)
        while i < n:
            b = data[i]
            if b == 0x1b:
                if i + 1 >= n:
                    self.pending = data[i:]
                    return
                if data[i + 1] != 0x5b:  # ESC and one byte
                    i += 2
                    continue
                j = i + 2
                while j < n and not 0x40 <= data[j] <= 0x7e:
                    j += 1
                if j >= n:
                    self.pending = data[i:] if n - i < 64 else b""
                    return
                self.csi(data[i + 2:j], chr(data[j]))
                i = j + 1
                continue
            if b == 0x0d:
                self.c = 1
            elif b == 0x0a:
                self.r = min(self.r + 1, 25)
            elif b == 0x08:
                self.c = max(self.c - 1, 1)
            elif b in (0x07, 0x00):
                pass
            else:
                if self.c <= 80:
                    self.rows[self.r][self.c] = b
                self.c += 1
            i += 1

    def csi(self, params, final):
        try:
            nums = [int(x) if x else 0 for x in params.decode("latin-1").split(";")]
        except ValueError:
            return
        if final in "Hf":
            self.r = min(max(nums[0] if nums and nums[0] else 1, 1), 25)
            self.c = min(max(nums[1] if len(nums) > 1 and nums[1] else 1, 1), 80)
        elif final == "J" and nums and nums[0] == 2:
            self.rows = [bytearray(b" " * 81) for _ in range(26)]
        elif final == "K":
            for k in range(self.c, 81):
                self.rows[self.r][k] = 0x20

    def text(self, r, c, n):
        return bytes(self.rows[r][c:c + n])


BOARD_ROWS, BOARD_COLS = (3, 8, 13, 18), (4, 13, 22, 31)
STEP_KEYS = "78946123"
# Where each of the keys 7 8 9 4 6 1 2 3 takes the cursor from each position.
STEPS = [None,
         (16, 13, 1, 4, 2, 1, 5, 6), (12, 14, 5, 1, 3, 5, 6, 7), (8, 15, 9, 2, 4, 6, 7, 8),
         (4, 16, 13, 3, 1, 7, 8, 4), (15, 1, 2, 8, 6, 2, 9, 10), (1, 2, 3, 5, 7, 9, 10, 11),
         (2, 3, 4, 6, 8, 10, 11, 12), (3, 4, 14, 7, 5, 11, 12, 3), (14, 5, 6, 12, 10, 3, 13, 14),
         (5, 6, 7, 9, 11, 13, 14, 15), (6, 7, 8, 10, 12, 14, 15, 16), (7, 8, 15, 11, 9, 15, 16, 2),
         (13, 9, 10, 16, 14, 4, 1, 13), (9, 10, 11, 13, 15, 8, 2, 9), (10, 11, 12, 14, 16, 12, 3, 5),
         (11, 12, 16, 15, 13, 16, 4, 1)]
VALUES = {b"A": 1, b"J": 11, b"Q": 12, b"K": 13, b"10": 10}
VALUES.update({str(d).encode(): d for d in range(2, 10)})


def read_board(screen):
    """The 16 cards (value, suit byte) and the cursor's position, or None."""
    cards, cursor = {}, None
    for p in range(1, 17):
        r, c = BOARD_ROWS[(p - 1) // 4], BOARD_COLS[(p - 1) % 4]
        if screen.text(r, c, 1) == b">":
            cursor = p
        top, bottom = screen.text(r, c + 1, 5), screen.text(r + 3, c + 1, 5)
        value = VALUES.get(bottom.strip(b" \x03\x04\x05\x06"))
        glyphs = [g for g in screen.text(r + 1, c + 1, 5) + top if 3 <= g <= 6]
        if value is None or not glyphs:
            return None
        cards[p] = (value, glyphs[0])
    return (cards, cursor) if cursor else None


def path_to(start, goal):
    """The cursor keys from one position to another (breadth first)."""
    seen, queue = {start: ""}, [start]
    for at in queue:
        if at == goal:
            return seen[at]
        for k, to in zip(STEP_KEYS, STEPS[at]):
            if to not in seen:
                seen[to] = seen[at] + k
                queue.append(to)
    return None


def plan_move(screen, rng):
    """Keys that mark a scoring group on the board and check it, or None."""
    board = read_board(screen)
    if not board:
        return None
    cards, cursor = board
    groups = []
    by_value = {}
    for p, (value, suit) in cards.items():
        by_value.setdefault(value, []).append(p)
    for value, ps in by_value.items():
        if value > 10 and len(ps) == 4:
            groups.append(ps)
    low = [p for p in cards if cards[p][0] <= 10]
    for k in (2, 3, 4, 5):
        for combo in itertools.combinations(low, k):
            if len({cards[p][1] for p in combo}) == 1 and sum(cards[p][0] for p in combo) == 15:
                groups.append(list(combo))
    if not groups:
        return None
    group = rng.choice(groups)
    keys, at = "0", cursor  # a check first clears any marks already made
    for p in group:
        steps = path_to(at, p)
        if steps is None:
            return None
        keys += steps + "5"
        at = p
    if len(group) < 5:
        keys += "0"
    return [k.encode() for k in keys]


# ---- the player file ----

def check_player_file(path):
    """Problems with CARDIX.DAT's layout, and its rows (name, marks, total, start)."""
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
        rows.append((same_name(name.decode("cp437")), marks.decode("latin-1"), total, start))
    for k in range(2, 50):
        if rows[k - 1][2] < rows[k][2]:
            problems.append(f"rows {k} and {k + 1} out of order")
    first_start = rows[0][3].decode("latin-1")
    month = (int(first_start[6:10]), int(first_start[0:2])) if DATE.match(rows[0][3]) else None
    return problems, month, rows


def previous_month(month):
    year, m = month
    return (year - 1, 12) if m == 1 else (year, m - 1)


# ---- the lock ----

def lock_holder(lock_path):
    """The process holding byte 0 of the lock file for writing, or None."""
    try:
        ino = os.stat(lock_path).st_ino
        with open("/proc/locks") as f:
            for line in f:
                fields = line.split()
                if "->" in fields:  # a waiter's line: the door never blocks, but be safe
                    continue
                if len(fields) >= 8 and fields[1] == "POSIX" and fields[3] == "WRITE" and \
                        fields[5].split(":")[-1] == str(ino) and fields[6] == "0":
                    return int(fields[4])
    except (OSError, ValueError):
        pass
    return None


# ---- one visit ----

LIVE = []  # every visit started, so that none outlives an interrupted soak


class Visit:
    def __init__(self, index, node, name, when, mode, duration, args, env, work, logs):
        self.index, self.node, self.name, self.when = index, node, name, when
        self.mode, self.duration = mode, duration
        self.args, self.env, self.work = args, env, work
        self.stderr_path = os.path.join(logs, f"visit{index:05d}.stderr")
        self.screen = b""  # all the caller received (bounded)
        self.board = Screen()
        self.plan = []
        self.smart = "UTF8" not in args
        self.started_output = False
        self.ended = None  # how the visit was ended: hangup, SIGTERM, SIGHUP, SIGKILL
        self.ended_in_wait = False
        self.wait_roll = None  # the moment to end the visit in a lock wait, if chosen
        self.wait_seen = 0
        self.deadline = None
        self.status = None
        self.hung = False
        self.master = None
        self.proc = None
        self.stopped_until = None
        self.stopped_for = 0.0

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
        LIVE.append(self)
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
                self.screen = (self.screen + chunk)[-(1 << 21):]
                if self.smart:
                    self.board.feed(chunk)
        except (BlockingIOError, InterruptedError):
            pass
        except OSError:  # EIO: the door has closed its side
            pass

    def tail(self):
        return self.screen[-4096:]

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
        tail = self.tail()
        if self.smart and not self.plan and b"Waiting For Your Move" in tail[-80:] and \
                rng.random() < 0.7:
            self.plan = plan_move(self.board, rng) or []
        if self.plan:
            keys = self.plan.pop(0)
        else:
            keys = b"".join(random_key(rng, tail)
                            for _ in range(rng.choice([1, 1, 1, 1, 2, 5, 20])))
        try:
            os.write(self.master, keys)
        except (BlockingIOError, InterruptedError):
            pass
        except OSError:
            pass
        self.next_key = now + (0.03 if self.plan else
                               rng.choice([0.02, 0.05, 0.1, 0.2, 0.3, 0.5, 1.0]))

    def in_wait(self):
        """The caller's screen ends with the lock wait's notice."""
        at = self.screen.rfind(WAIT_NOTICE)
        return at >= 0 and at >= len(self.screen) - 200

    def end(self, how, now, bound):
        self.ended = how
        self.ended_in_wait = self.in_wait()
        if how == "hangup":
            self.hang_up()
        else:
            self.proc.send_signal(getattr(signal, how))
        self.deadline = now + bound

    def stop(self, seconds):
        self.proc.send_signal(signal.SIGSTOP)
        self.stopped_until = time.monotonic() + seconds
        self.stopped_for += seconds
        if self.deadline is not None:
            self.deadline += seconds

    def resume(self):
        if self.stopped_until is not None:
            self.stopped_until = None
            try:
                self.proc.send_signal(signal.SIGCONT)
            except OSError:
                pass

    def poll(self, rng, bound, counts):
        """Advances the visit; True once it is over."""
        if self.status is not None:
            return True
        now = time.monotonic()
        if self.stopped_until is not None:
            if now < self.stopped_until:
                self.read()
                return False
            self.resume()
        self.read()
        status = self.proc.poll()
        if status is not None:
            self.status = status
            self.hang_up()
            # The last of what the caller saw, for a failure's report.
            with open(self.stderr_path[:-len("stderr")] + "screen", "wb") as f:
                f.write(self.screen[-8192:])
            return True
        if self.ended is None:
            # A caller told to wait for the score file: often the call ends
            # right there, as a BBS's hang-up or signal would end it.
            if self.in_wait() and self.screen.count(WAIT_NOTICE) > self.wait_seen:
                self.wait_seen = self.screen.count(WAIT_NOTICE)
                if rng.random() < 0.6:
                    self.wait_roll = (now + rng.uniform(0.05, 3.0),
                                      rng.choice(["hangup", "SIGTERM", "SIGHUP"]))
            if self.wait_roll and now >= self.wait_roll[0]:
                if self.in_wait():
                    self.end(self.wait_roll[1], now, bound)
                    return False
                self.wait_roll = None
        if self.ended is None and now - self.t0 - self.stopped_for >= self.duration:
            self.end(self.mode if self.mode != "natural" else "hangup", now, bound)
        elif self.deadline is not None and now > self.deadline and not self.hung:
            self.hung = True
            self.proc.send_signal(signal.SIGKILL)
        else:
            self.type(rng)
        return False

    def points_showing(self):
        """The points of the day in play as the panel last showed them, and
        the number of the game in play; None where the screen has no panel."""
        values = {}
        for m in PANEL_VALUE.finditer(self.screen):
            values[m.group(1)] = float(m.group(2))
        games = [int(m.group(1)) for m in GAME_NUMBER.finditer(self.screen)]
        if not values or not games:
            return None, None
        return values.get(b"18", 0.0) + values.get(b"19", 0.0), games[-1]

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


# ---- the ledger ----

class Entry:
    """One caller's month as the log tells it."""

    def __init__(self):
        self.total = 0.0
        self.days = set()
        self.points = {}  # day: the points counted for it
        self.others = {}  # day: points of other pending days for it, one of which may count
        self.pending = []  # [points, day, pid, line] kept in files, not yet counted
        self.last_line = None

    def count(self, day, points):
        self.days.add(day)
        self.points[day] = points

    def swap_for(self, difference):
        """Counts for some day another of its pending days' points instead,
        where that makes the total `difference` higher; True if one did."""
        for day, others in self.others.items():
            for other in others:
                change = other - self.points.get(day, 0.0)
                if abs(change - difference) < TOL:
                    others.remove(other)
                    others.add(self.points.get(day, 0.0))
                    self.points[day] = other
                    self.total += change
                    return True
        return False


class Ledger:
    def __init__(self, counts, fail):
        self.entries = {}
        self.champions_found = set()  # months whose champion was found wrong (told once)
        self.counts, self.fail = counts, fail

    def entry(self, name, month):
        return self.entries.setdefault((name, month), Entry())

    def absorb(self, e, p):
        """A pending day merged into the file: its points count unless its
        day was counted already (then the merge must drop it)."""
        e.pending.remove(p)
        if p[1] in e.days:
            # Which of a day's pending files the first merge takes is not
            # known: any of them may be the one counted.
            e.others.setdefault(p[1], set()).add(p[0])
            return
        e.count(p[1], p[0])
        e.total += p[0]

    def round(self, where, lines):
        """The round's day lines: (kind, name, month, day, points, total, pid, line)."""
        grouped = {}
        for item in lines:
            grouped.setdefault((item[1], item[2]), []).append(item)
        for (name, month), items in grouped.items():
            e = self.entry(name, month)
            for kind, _, _, day, points, total, pid, line in items:
                if kind == "pending":
                    self.counts["pending_days"] += 1
                    e.pending.append([points, day, pid, line])
            saves = [i for i in items if i[0] in ("saved", "old month")]
            while saves:
                # A month another node closed keeps no row of the caller's: the
                # same day saved for it on two nodes counts as the higher total
                # (the champion is the caller's only row).
                repeat = next((s for s in saves if s[0] == "old month" and s[3] in e.days), None)
                if repeat:
                    saves.remove(repeat)
                    self.counts["saves_checked_old_month"] += 1
                    self.counts["closed_month_repeats"] += 1
                    if repeat[5] > e.total:
                        e.total = repeat[5]
                        e.points[repeat[3]] = repeat[4]
                    e.last_line = repeat[7]
                    continue
                pick = next((s for s in saves if abs(s[5] - s[4] - e.total) < TOL), None)
                if pick is None:
                    # Pending days merged meanwhile by another node's save.
                    for size in range(1, min(len(e.pending), 4) + 1):
                        for combo in itertools.combinations(e.pending, size):
                            add = sum(p[0] for p in combo if p[1] not in e.days)
                            pick = next((s for s in saves
                                         if abs(s[5] - s[4] - e.total - add) < TOL), None)
                            if pick:
                                for p in combo:
                                    self.absorb(e, p)
                                break
                        if pick:
                            break
                if pick is None:
                    pick = next((s for s in saves if e.swap_for(s[5] - s[4] - e.total)), None)
                twice = False
                if pick is None:
                    pick = saves[0]
                    before = pick[5] - pick[4]
                    twice = pick[3] in e.days
                    if not twice:
                        self.counts["losses" if before < e.total else "doubles"] += 1
                    self.fail(f"{where}: saved total minus its points is {before:g}, the previous "
                              f"logged total {e.total:g} ({self.unmerged(e)}): {pick[7]}")
                saves.remove(pick)
                self.counts["saves_checked_" + pick[0].replace(" ", "_")] += 1
                if twice or pick[3] in e.days:
                    self.counts["doubles"] += 1
                    self.fail(f"{where}: day {pick[3]} saved again for {name} (on two nodes?): "
                              f"{pick[7]}")
                e.count(pick[3], pick[4])
                e.total = pick[5]
                e.last_line = pick[7]
            for kind, _, _, day, points, total, pid, line in items:
                if kind == "counted":
                    self.counts["saves_checked_counted_already"] += 1
                    if day not in e.days and all(p[1] != day for p in e.pending):
                        self.counts["losses"] += 1
                        self.fail(f"{where}: said counted already, but day {day} never was: "
                                  f"{line}")

    @staticmethod
    def unmerged(e):
        return f"{len(e.pending)} pending days not merged" if e.pending else "no pending day"

    def settle(self, pending_pids):
        """Pending days whose files are gone have been merged by some node."""
        for e in self.entries.values():
            for p in list(e.pending):
                if p[2] not in pending_pids:
                    self.absorb(e, p)

    def expected(self, name, month):
        """What the file must hold for a caller: total and days, pending
        files still there left out."""
        e = self.entries.get((name, month))
        return (e.total, e.days, e) if e else (0.0, set(), None)

    def check_rows(self, where, month, rows):
        names = {n for (n, m) in self.entries if m == month}
        by_name = {}
        for r in rows[1:]:
            if r[0] != "No One Yet":
                by_name.setdefault(r[0], []).append(r)
        for n, rs in by_name.items():
            if len(rs) > 1:
                self.fail(f"{where}: {n} has {len(rs)} rows in CARDIX.DAT")
        for n in sorted(names | set(by_name)):
            total, days, e = self.expected(n, month)
            row = by_name.get(n, [None])[0]
            if row is None:
                if total > TOL or days:
                    self.counts["losses"] += 1
                    self.fail(f"{where}: {n} is not in CARDIX.DAT, logged {total:g} on days "
                              f"{sorted(days)}")
                continue
            marked = {d + 1 for d, c in enumerate(row[1]) if c == "2"}
            if e and abs(row[2] - total) >= TOL and marked == days and e.swap_for(row[2] - total):
                total = e.total
            if abs(row[2] - total) >= TOL or marked != days:
                kind = "losses" if row[2] < total - TOL or days - marked else "doubles"
                self.counts[kind] += 1
                last = e.last_line if e else None
                self.fail(f"{where}: {n} holds {row[2]:g} on days {sorted(marked)}, logged "
                          f"{total:g} on days {sorted(days)} "
                          f"({self.unmerged(e) if e else 'no day logged'}); last: {last}")
                # Found once: from here on the ledger goes on from the file.
                e = self.entry(n, month)
                e.total, e.days = row[2], set(marked)
                e.points = {d: e.points.get(d, 0.0) for d in marked}
            self.counts["rows_checked"] += 1

    @staticmethod
    def totals(e):
        """The totals a caller's month may hold: any one of a day's pending
        files may be the one counted."""
        return {e.total} | {e.total + o - e.points.get(d, 0.0)
                            for d, others in e.others.items() for o in others}

    def check_champion(self, where, month, champion):
        if month in self.champions_found:
            return
        low = None  # the highest total some caller surely has
        for (n, m), e in self.entries.items():
            if m == month and e.days and (low is None or min(self.totals(e)) > low[1]):
                low = (n, min(self.totals(e)))
        if low is None:
            return
        self.counts["champions_checked"] += 1
        e = self.entries.get((champion[0], month))
        held = champion[2]
        if e is None or all(abs(held - t) >= TOL for t in self.totals(e)) or held < low[1] - TOL:
            self.champions_found.add(month)
            self.counts["losses" if held < low[1] - TOL else "doubles"] += 1
            got = f"logged {sorted(self.totals(e))}" if e else "no day logged"
            self.fail(f"{where}: {month} closed with champion {champion[0]} at {held:g} ({got}), "
                      f"the best sure total is {low[0]}'s {low[1]:g}")


# ---- the checker's own cases ----

# Rounds of (day lines, pids whose pending files are still there, the file's
# rows as name: (total, days marked)), and the findings expected.
M0, M = (2026, 12), (2027, 1)
SELF_CASES = [
    ("days one after another", [
        ([("saved", "A", M, 1, 10, 10), ("saved", "A", M, 2, 5, 15)], set(), {"A": (15, {1, 2})}),
    ], 0, 0),
    ("two nodes' saves logged the other way round", [
        ([("saved", "A", M, 2, 5, 15), ("saved", "A", M, 1, 10, 10)], set(), {"A": (15, {1, 2})}),
    ], 0, 0),
    ("one day saved on two nodes", [
        ([("saved", "A", M, 1, 10, 10), ("saved", "A", M, 1, 10, 10)], set(), {"A": (10, {1})}),
    ], 0, 1),
    ("a pending day merged before the next save", [
        ([("pending", "A", M, 1, 10, 10, 7)], {7}, {"A": (0, set())}),
        ([("saved", "A", M, 2, 5, 15)], set(), {"A": (15, {1, 2})}),
    ], 0, 0),
    ("a pending day dropped by the next save", [
        ([("pending", "A", M, 1, 21, 21, 7)], {7}, {}),
        ([("saved", "A", M, 2, 19, 19)], set(), {"A": (19, {2})}),
    ], 1, 0),
    ("a save from a row without the pending day merged", [
        ([("pending", "A", M, 1, 21, 21, 7)], {7}, {}),
        ([("saved", "A", M, 2, 19, 40), ("saved", "A", M, 3, 5, 24)], set(), {"A": (24, {2, 3})}),
    ], 2, 0),
    ("a day counted again as it came back from a pending file", [
        ([("saved", "A", M, 1, 10, 10), ("pending", "A", M, 1, 10, 10, 7)], set(),
         {"A": (20, {1})}),
    ], 0, 1),
    ("a day the file does not hold", [
        ([("saved", "A", M, 1, 10, 10), ("saved", "B", M, 1, 4, 4)], set(), {"B": (4, {1})}),
    ], 1, 0),
    ("a day counted already on another node", [
        ([("saved", "A", M, 1, 10, 10), ("counted", "A", M, 1, 8, 10)], set(), {"A": (10, {1})}),
    ], 0, 0),
    ("counted already, but never saved", [
        ([("counted", "A", M, 3, 8, 0)], set(), {}),
    ], 1, 0),
    ("one day in two pending files, the second one merged first", [
        ([("pending", "A", M, 1, 10, 10, 7), ("pending", "A", M, 1, 30, 30, 8)], set(),
         {"A": (30, {1})}),
        ([("saved", "A", M, 2, 5, 35)], set(), {"A": (35, {1, 2})}),
    ], 0, 0),
    ("one day of a closed month saved on two nodes", [
        ([("saved", "A", M0, 1, 40, 40)], set(), {}),
        ([("old month", "A", M0, 31, 10, 50), ("old month", "A", M0, 31, 30, 70)], set(), {}),
    ], 0, 0),
    ("one day of a closed month saved on two nodes, at no points on one", [
        ([("saved", "A", M0, 1, 40, 40)], set(), {}),
        ([("old month", "A", M0, 31, 0, 40), ("old month", "A", M0, 31, 30, 70)], set(), {}),
    ], 0, 0),
    ("two days of a closed month, the second from a row without the first", [
        ([("saved", "A", M0, 1, 40, 40)], set(), {}),
        ([("old month", "A", M0, 30, 10, 50), ("old month", "A", M0, 31, 30, 70)], set(), {}),
    ], 1, 0),
    ("a row above what the log gave", [
        ([("saved", "A", M, 1, 10, 10)], set(), {"A": (30, {1, 2})}),
    ], 0, 1),
]


def self_test():
    """Runs the ledger on made-up rounds: True when each finds what it should."""
    good = True
    for title, rounds, losses, doubles in SELF_CASES:
        counts = collections.Counter()
        found = []
        ledger = Ledger(counts, found.append)
        for n, (lines, pids, file_rows) in enumerate(rounds):
            ledger.round(f"round {n + 1}", [
                (k, name, month, day, float(pts), float(total), extra[0] if extra else 0,
                 f"{k} {name} day {day}") for k, name, month, day, pts, total, *extra in lines])
            ledger.settle(pids)
            rows = [("No One Yet", "0" * 31, 0.0, b"")] + [
                (name, "".join("2" if d + 1 in days else "0" for d in range(31)), float(t), b"")
                for name, (t, days) in file_rows.items()]
            ledger.check_rows(f"round {n + 1}", M, rows)
        got = (counts["losses"], counts["doubles"])
        if got != (losses, doubles):
            good = False
            print(f"self-test: {title}: {got[0]} losses and {got[1]} doubles found, "
                  f"not {losses} and {doubles}")
            for f in found:
                print(f"  {f}")
    # A closed month's champion: any total the caller may hold, never below
    # another caller's sure total.
    for name, held, wrong in (("A", 659, False), ("A", 119, False), ("A", 300, True),
                              ("B", 50, True), ("B", 90, True)):
        counts = collections.Counter()
        ledger = Ledger(counts, lambda f: None)
        ledger.round("round 1", [("saved", "A", M0, 1, 100.0, 100.0, 0, "A day 1"),
                                 ("saved", "B", M0, 1, 90.0, 90.0, 0, "B day 1")])
        ledger.round("round 2", [("pending", "A", M0, 28, 559.0, 659.0, 5, "A day 28 pending"),
                                 ("old month", "A", M0, 28, 19.0, 119.0, 0, "A day 28")])
        ledger.settle(set())
        ledger.check_champion("round 2", M0, (name, "", float(held), b""))
        if (counts["losses"] + counts["doubles"] > 0) != wrong:
            good = False
            print(f"self-test: champion {name} at {held}: {'not ' if wrong else ''}found wrong")
    print(f"self-test: {'passed' if good else 'FAILED'}")
    return good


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


def round_names(rng, nodes, round_index):
    """The callers of a round's nodes: about one node in four takes a name
    another node of the round has, so that caller plays on both at once."""
    names = []
    for node in range(nodes):
        if names and rng.random() < 0.25:
            names.append(rng.choice(names))
        else:
            names.append(CALLERS[(node + 7 * round_index) % len(CALLERS)])
    return names


def visit_env(faketime, start):
    env = dict(os.environ)
    env.update({
        "LD_PRELOAD": faketime,
        "FAKETIME": "@" + start.strftime("%Y-%m-%d %H:%M:%S"),
        "FAKETIME_DONT_FAKE_MONOTONIC": "1",
        "FAKETIME_NO_CACHE": "1",
        "TERM": "xterm",
        "ASAN_OPTIONS": "verify_asan_link_order=0:" + os.environ.get("ASAN_OPTIONS", ""),
    })
    return env


def write_node(work, node, name, rng):
    with open(os.path.join(work, f"node{node}", "door.sys"), "wb") as f:
        f.write(door_sys(name, node, rng.random() < 0.9))
    with open(os.path.join(work, f"node{node}.cfg"), "w", newline="") as f:
        f.write(f"node{node}/door.sys\nSoak BBS\nPat\nSysop\n0\n"
                f"{rng.randrange(2, 6)}\n{rng.randrange(1, 4)}\nSCORES.TXT\nSCORES.ANS\n")


def run_visits(visits, rng, a, counts, work):
    """Runs a round's visits to their end, stopping lock holders now and then."""
    by_pid = {v.proc.pid: v for v in visits}
    lock_path = os.path.join(work, "CARDIX.LCK")
    stops_left = 1 if rng.random() < a.stop_share else 0
    pending = list(visits)
    while pending:
        masters = [v.master for v in pending if v.master is not None]
        if masters:
            select.select(masters, [], [], 0.02)
        else:
            time.sleep(0.02)
        if stops_left:
            holder = by_pid.get(lock_holder(lock_path))
            if holder and holder.status is None and holder.stopped_until is None:
                holder.stop(rng.uniform(5, 80))
                counts["lock_holders_stopped"] += 1
                stops_left -= 1
        pending = [v for v in pending if not v.poll(rng, a.bound, counts)]


def settle_visit(program, faketime, work, logs, when, rng):
    """A caller who comes in and hangs up at once: the start's locked load
    merges every pending day, so the ledger can be closed."""
    write_node(work, 1, CALLERS[0], rng)
    v = Visit(99999, 1, CALLERS[0], when, "hangup", 8, [program, "node1.cfg"],
              visit_env(faketime, when), work, logs)
    v.start()
    t0 = time.monotonic()
    while v.status is None and time.monotonic() - t0 < 60:
        v.read()
        if v.ended is None and (b"ANY KEY]" in v.screen or b"Your Choice" in v.screen or
                                time.monotonic() - t0 > 8):
            v.end("hangup", time.monotonic(), 30)
        v.status = v.proc.poll()
        time.sleep(0.05)
    if v.status is None:
        v.proc.kill()
        v.proc.wait()
    v.hang_up()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--visits", type=int, default=120)
    ap.add_argument("--nodes", type=int, default=8)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--build", default="build", help="build directory holding cardix")
    ap.add_argument("--visit-seconds", type=float, default=45,
                    help="longest a visit is typed at before it is ended")
    ap.add_argument("--bound", type=float, default=15,
                    help="seconds a visit has to exit after a hang-up or signal")
    ap.add_argument("--max-minutes", type=float, default=60,
                    help="no round is begun after this many minutes")
    ap.add_argument("--stop-share", type=float, default=0.5,
                    help="share of rounds in which a lock holder is stopped for 5-80 s")
    ap.add_argument("--dir", help="work directory (default: a new one under /tmp)")
    ap.add_argument("--keep", action="store_true", help="keep the work directory")
    ap.add_argument("--self-test", action="store_true",
                    help="check the ledger's findings on made-up logs, and run nothing")
    a = ap.parse_args()
    if a.self_test:
        return 0 if self_test() else 1
    if a.nodes < 1 or a.nodes > 999 or a.visits < 1:
        ap.error("need 1 to 999 nodes and at least one visit")

    program = find_program(a.build)
    if not program:
        sys.exit(f"soak: no dynamically linked cardix in {a.build} (cardix-dynamic, or cardix "
                 f"of a sanitizer build): libfaketime cannot set the date of a static program")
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

    counts = {k: 0 for k in (
        "visits", "exited_0", "natural", "hangup", "SIGTERM", "SIGHUP", "SIGKILL",
        "ended_in_lock_wait", "lock_holders_stopped", "dates_checked", "rounds", "midnight_rounds",
        "rollovers", "shared_callers", "saves_checked_saved", "saves_checked_old_month",
        "pending_days", "saves_checked_counted_already", "rows_checked", "champions_checked",
        "losses", "doubles", "zero_point_days_used", "closed_month_repeats")}
    failures = []
    fail = failures.append
    ledger = Ledger(counts, fail)
    t_begin = time.monotonic()
    when = datetime.datetime(2026, 12, 20, 10, 0, 0)
    log_offset = 0
    months_seen = set()
    file_month_before = None
    champion_month = None
    dates_seen = 0  # log lines seen with their visit's fake date
    index = 0
    round_index = 0
    try:
        while index < a.visits and time.monotonic() - t_begin < a.max_minutes * 60:
            when, midnight = next_date(rng, when, round_index)
            if midnight:
                counts["midnight_rounds"] += 1
            visits = []
            count = min(a.nodes, a.visits - index)
            names = round_names(rng, count, round_index)
            counts["shared_callers"] += len(names) - len(set(names))
            for node in range(1, count + 1):
                name = names[node - 1]
                write_node(work, node, name, rng)
                args = [program, f"node{node}.cfg"] + (["UTF8"] if rng.random() < 0.2 else [])
                # Across a month end, the second half of the nodes get callers who
                # come in just after midnight: their visits roll the month over
                # while the others still play in the old one.
                start = when + datetime.timedelta(seconds=rng.random() * 2)
                if midnight and node > count // 2:
                    start = midnight + datetime.timedelta(seconds=rng.uniform(1, 30))
                months_seen.add((start.year, start.month))
                mode = rng.choices(["natural", "hangup", "SIGTERM", "SIGHUP", "SIGKILL"],
                                   [4, 2, 1.5, 1, 1.5])[0]
                duration = a.visit_seconds if mode == "natural" else rng.uniform(2, a.visit_seconds)
                v = Visit(index, node, name, start, mode, duration, args,
                          visit_env(faketime, start), work, logs)
                v.start()
                visits.append(v)
                index += 1
                time.sleep(rng.random() * 0.3 * min(1, 8 / count))
            run_visits(visits, rng, a, counts, work)
            round_index += 1
            counts["rounds"] += 1
            where = f"round {round_index}"

            for v in visits:
                counts["visits"] += 1
                counts["exited_0"] += v.status == 0
                counts[v.ended or "natural"] += 1
                counts["ended_in_lock_wait"] += v.ended_in_wait
                for p in v.problems():
                    stopped = f", stopped {v.stopped_for:.0f} s" if v.stopped_for else ""
                    fail(f"visit {v.index} (node {v.node}, {v.name}, {v.when}{stopped}): {p}")

            # The log's new lines: each carries its visit's fake date.
            log_path = os.path.join(work, "CARDIX.LOG")
            try:
                with open(log_path, "rb") as f:
                    f.seek(log_offset if os.path.getsize(log_path) >= log_offset else 0)
                    new_lines = f.read()
                    log_offset = f.tell()
            except OSError:
                new_lines = b""
            by_node = {str(v.node): v for v in visits}
            day_lines = []
            node_days = {}
            node_lines = {}
            for raw in new_lines.split(b"\n"):
                if not raw:
                    continue
                line = log_text(raw)
                m = LOG_LINE.match(line)
                if not m:
                    fail(f"{where}: log line not understood: {line!r}")
                    continue
                v = by_node.get(m.group(5))
                if v is None:
                    continue
                node_lines.setdefault(v.node, []).append(m.group(6))
                logged = datetime.date(int(m.group(3)), int(m.group(1)), int(m.group(2)))
                counts["dates_checked"] += 1
                if not v.when.date() <= logged <= v.when.date() + datetime.timedelta(days=1):
                    fail(f"{where}: visit {v.index} at {v.when} logged {logged}: the program does "
                         f"not see the date it is given: {line}")
                    if not dates_seen:
                        raise SystemExit("soak: the program does not see the fake date "
                                         "(libfaketime not in effect); stopping")
                else:
                    dates_seen += 1
                event = m.group(6)
                if event.startswith("error: "):
                    event = event[len("error: "):]
                d = DAY_TAIL.match(event) if ", day" in event and " points, " in event else None
                if not d:
                    continue
                kind = next((k for k, rx in DAY_KINDS if rx.search(event)), None)
                head = d.group(1)
                rx = next((rx for k, rx in DAY_KINDS if k == kind), None)
                name = head[rx.search(head).end():] if rx and rx.search(head) else None
                if kind is None or not name:
                    fail(f"{where}: a day line of no known kind: {line}")
                    continue
                name = same_name(name)
                if name != v.name:
                    fail(f"{where}: node {v.node}'s caller is {v.name}, the log names {name}: "
                         f"{line}")
                month = (v.when.year, v.when.month)
                day_lines.append((kind, name, month, int(d.group(2)), float(d.group(3)),
                                  float(d.group(4)), v.proc.pid, line))
                ended = any(e.startswith("end: ") for e in node_lines[v.node][:-1])
                node_days.setdefault(v.node, []).append((kind, float(d.group(3)), ended))
            for v in visits:
                if not node_lines.get(v.node) and v.ended != "SIGKILL" and v.started_output:
                    fail(f"{where}: visit {v.index} (node {v.node}) logged nothing")

            # A visit that scored and ended (SIGKILL aside) left a day line; a
            # call cut off in its first game with no points used nothing.
            for v in visits:
                points, game = v.points_showing()
                days = node_days.get(v.node, [])
                if v.ended == "SIGKILL" or points is None:
                    continue
                if points > 0 and not days:
                    counts["losses"] += 1
                    fail(f"{where}: visit {v.index} (node {v.node}, {v.name}, ended by "
                          f"{v.ended or 'itself'}{' in a lock wait' if v.ended_in_wait else ''}) "
                          f"showed {points:g} points and logged no day: "
                          f"{' | '.join(node_lines.get(v.node, []))}")
                # A day put away as the door closed (after its end line).
                if game == 1 and days and days[-1][1] == 0 and days[-1][2] and \
                        days[-1][0] in ("saved", "old month", "pending"):
                    counts["zero_point_days_used"] += 1
                    fail(f"{where}: visit {v.index} (node {v.node}, {v.name}) was cut off in its "
                         f"first game with no points, and the day was used: "
                         f"{' | '.join(node_lines.get(v.node, []))}")

            ledger.round(where, day_lines)

            # The file as the round left it.
            data_path = os.path.join(work, "CARDIX.DAT")
            problems, file_month, rows = check_player_file(data_path)
            for p in problems[:5]:
                fail(f"{where}: CARDIX.DAT: {p}")
            if len(problems) > 5:
                fail(f"{where}: CARDIX.DAT: {len(problems) - 5} problems more")
            pending_pids = set()
            strays = []
            for e in sorted(os.listdir(work)):
                pm = PENDING_FILE.match(e)
                if pm and not e.endswith(".TMP"):
                    pending_pids.add(int(pm.group(1)))
                elif e not in ALLOWED_FILES and not re.match(r"^node\d+(\.cfg)?$", e):
                    strays.append(e)
            known = {p[2] for en in ledger.entries.values() for p in en.pending}
            for pid in pending_pids - known:
                fail(f"{where}: a pending file of process {pid}, which logged no pending day")
            ledger.settle(pending_pids)
            if file_month:
                ledger.check_rows(where, file_month, rows)
            if file_month_before and file_month and file_month != file_month_before:
                counts["rollovers"] += 1
                champion_month = file_month_before
            if champion_month and file_month and previous_month(file_month) == champion_month:
                ledger.check_champion(where, champion_month, rows[0])
            file_month_before = file_month

            for node in range(1, a.nodes + 1):
                strays += [f"node{node}/{e}" for e in os.listdir(os.path.join(work, f"node{node}"))
                           if e != "door.sys"]
            if strays:
                fail(f"{where}: left in the directory: {' '.join(strays)}")
                for s in strays:  # so that the next round's report shows only its own
                    p = os.path.join(work, s)
                    shutil.rmtree(p) if os.path.isdir(p) else os.remove(p)
            print(f"soak: {where} at {when}: {len(visits)} visits, {len(day_lines)} day lines, "
                  f"{len(failures)} failures so far", flush=True)

        # The pending days left: merged by one more caller's start, then the
        # file must hold every day.
        if any(e.pending for e in ledger.entries.values()):
            settle_visit(program, faketime, work, logs, when + datetime.timedelta(minutes=5), rng)
            pending_pids = {int(m.group(1)) for m in map(PENDING_FILE.match, os.listdir(work))
                            if m}
            for e in ledger.entries.values():
                for p in e.pending:
                    if p[2] in pending_pids:
                        counts["losses"] += 1
                        fail(f"end: a pending day was never merged: {p[3]}")
            ledger.settle(pending_pids)
            problems, file_month, rows = check_player_file(os.path.join(work, "CARDIX.DAT"))
            if file_month:
                ledger.check_rows("end", file_month, rows)
            if champion_month and file_month and previous_month(file_month) == champion_month:
                ledger.check_champion("end", champion_month, rows[0])
    finally:
        left = []
        for pid in os.listdir("/proc"):
            if pid.isdigit():
                try:
                    if os.readlink(f"/proc/{pid}/cwd").startswith(os.path.realpath(work)):
                        left.append(pid)
                except OSError:
                    pass
        if left:
            fail(f"processes left in the work directory: {' '.join(left)}")
        for v in LIVE:
            if v.proc.poll() is None:
                v.proc.send_signal(signal.SIGCONT)
                v.proc.kill()
                v.proc.wait()

    counts["months"] = len(months_seen)
    counts["minutes"] = round((time.monotonic() - t_begin) / 60, 1)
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
