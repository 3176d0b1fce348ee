#!/usr/bin/env python3
"""Writes cmake/cardix.order: the functions a visit runs, in the order the
linker is to lay them out at the front of the shipped program's text.

The kernel maps the pages around each page fault of a program's text, so a
start that touches code spread over the whole file ends with most of it
resident. Laid out together, the code a visit runs fills a few hundred KiB
and the rest stays on the disk. The list comes from valgrind's callgrind
running the static program on the lines a BBS hands over (a pty; a socket;
a socket with the sysop's view), each on a new board and on one with
CARDIX.DAT there: start, menu, a deal, cursor keys, hang-up.

    scripts/startup-order.py [PROGRAM]     default build/cardix

Run it again when the start-up changes much; a name the list holds that no
longer exists is passed over by the linker, and code missing from the list
costs only resident pages, never behaviour.
"""

import fcntl
import os
import pty
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import termios
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DOOR_SYS = ["COM1:", "38400", "8", "1", "N", "Y", "N", "Y", "Y", "JOHN SMITH",
            "Springfield, IL", "555-123-4567", "555-765-4321", "SECRET", "100",
            "12", "12/20/26", "3600", "60", "GR", "24", "N", "1,2,3", "1",
            "12/31/99", "7", "Z", "0", "0", "0", "9999"]
KEYS = [b"\x1b[C", b"\x1b[D", b"\x1b[A", b"\x1b[B"] * 5


class Line:
    """The caller's end of the line and the door under callgrind."""

    def __init__(self, program, kind, directory, out):
        args = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
                "--compress-strings=no", "--demangle=no", program, "cardix.cfg"]
        if kind != "pty":
            args.append("SOCKET=3")
        env = dict(os.environ, TZ="UTC", TERM="xterm-256color")
        self.view = None
        self.sock = None
        if kind == "pty":
            self.fd, child = pty.openpty()
            stdio, keep = child, ()
        else:
            ours, child = socket.socketpair()
            self.sock = ours
            self.fd = ours.fileno()
            if kind == "view":
                self.view, stdio = pty.openpty()
            else:
                stdio = os.open(os.devnull, os.O_RDWR)
            keep = (child.fileno(),)

        def setup():
            os.setsid()
            if kind != "socket":
                fcntl.ioctl(stdio, termios.TIOCSCTTY, 0)
            for fd in range(3):
                os.dup2(stdio, fd)
            if keep:
                os.dup2(keep[0], 3)
                os.set_inheritable(3, True)

        self.proc = subprocess.Popen(args, cwd=directory, env=env, preexec_fn=setup,
                                     pass_fds=(3,) if keep else (), close_fds=True)
        if kind == "pty":
            os.close(child)
        else:
            child.close()
            os.close(stdio)
        self.seen = b""

    def pump(self, seconds, want=None):
        end = time.time() + seconds
        fds = [self.fd] + ([self.view] if self.view is not None else [])
        while time.time() < end:
            ready, _, _ = select.select(fds, [], [], 0.2)
            for fd in ready:
                try:
                    data = os.read(fd, 65536)
                except OSError:
                    return
                if fd == self.fd:
                    self.seen += data
            if want and want in self.seen:
                return

    def send(self, data):
        os.write(self.fd, data)

    def hang_up(self):
        if self.sock is None:
            os.close(self.fd)
        else:
            self.sock.close()
        self.proc.wait(timeout=120)
        if self.view is not None:
            os.close(self.view)


def visit(program, kind, directory, out):
    with open(os.path.join(directory, "cardix.cfg"), "w") as f:
        f.write("door.sys\nMeter BBS\nJane\nSysop\n0\n5\n3\nNONE\nNONE\n")
    with open(os.path.join(directory, "door.sys"), "w") as f:
        f.write("".join(l + "\r\n" for l in DOOR_SYS))
    line = Line(program, kind, directory, out)
    line.pump(60, b"Your Choice ?")
    line.pump(3)  # the menu throws away keys typed before its wait
    line.send(b"3")
    line.pump(60, b"Waiting For Your Move")
    if b"Waiting For Your Move" not in line.seen:
        line.hang_up()
        sys.exit("startup-order: no deal on the %s line" % kind)
    line.pump(2)
    for key in KEYS:
        line.send(key)
        line.pump(0.3)
    line.hang_up()


def functions(out):
    names = set()
    with open(out) as f:
        for l in f:
            if l.startswith("fn=") or l.startswith("cfn="):
                name = l.split("=", 1)[1].strip()
                if name and not name.startswith("0x") and not name.startswith("(below"):
                    names.add(name)
    return names


def main():
    program = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/cardix"))
    work = tempfile.mkdtemp(prefix="/tmp/cardix-order-")
    try:
        names = set()
        for kind in ("pty", "socket", "view"):
            board = os.path.join(work, kind)
            os.mkdir(board)
            for run in ("new", "played"):  # the second finds CARDIX.DAT
                out = os.path.join(work, kind + "." + run + ".out")
                visit(program, kind, board, out)
                names |= functions(out)
        # A function's cold part (its landing pads and unlikely branches,
        # split off by the compiler) is entered by the unwinder's jump, which
        # callgrind does not count as a call: it is listed beside the
        # function, so the door's end finds the pads of the frames it leaves
        # already mapped.
        symbols = set(subprocess.run(["nm", "--defined-only", "-j", program], check=True,
                                     capture_output=True, text=True).stdout.split())
        names |= {n + ".cold" for n in names if n + ".cold" in symbols}
        with open(os.path.join(ROOT, "cmake/cardix.order"), "w") as f:
            f.write("".join(n + "\n" for n in sorted(names)))
        print("startup-order: %d functions in cmake/cardix.order" % len(names))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
