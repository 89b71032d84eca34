"""The caller as real Linux boards hand the door over: DOOR32.SYS with the bytes each board
writes, a line that is the door's own terminal under another name, the shell escape, and the
sysop's messages kept off the caller's connection (the system log instead)."""
import os
import socket
import subprocess
import time

import pexpect
import pytest

from doorlib import DOOR, Terminal, _environment
from netlib import TelnetCaller, telnet_pair

PAUSE = "Hit Space To Continue"
MENU = "Quit Tavrins"
NO_SCREEN = "tavrin: no local screen (the caller's line is this terminal); running without one"
NO_WRITE_BACK = "No DOOR.SYS beside DOOR32.SYS"
# What only the sysop may see: the door's own messages, the status line, a curses set-up.
SYSOP_ONLY = [b"tavrin:", b"tavrin-door", b"no local screen", b"ERROR", NO_WRITE_BACK.encode(),
              b"Time On", b"Security Level:", b"[HOME] For Help", b"(LOCAL)", b"\x1b[?1049h"]

SYNCHRONET_STDIO = (b"0\n-1\n38400\nSynchronet BBS for Linux  Version 3.22a\n2\nCarl Caller\n"
                    b"Carl Caller\n60\n354\n1\n1\n")
SYNCHRONET_SOCKET = SYNCHRONET_STDIO.replace(b"0\n-1\n", b"2\n14\n", 1)
WWIV = b"0\n6\n38400\nWWIV 5.9.0\n2\nJoe Caller\nJOE CALLER\n20\n360\n1\n1\n"
ENIGMA = (b"2\r\n-1\r\n115200\r\nRealboard Test BBS\r\n2\r\nAlice Caller\r\nalice\r\n30\r\n"
          b"546\r\n1\r\n1\r\n")


class SystemLog:
    """A Unix datagram socket standing in for /dev/log (TAVRIN_SYSLOG_SOCKET)."""

    def __init__(self, path):
        self.path = str(path)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.sock.bind(self.path)
        self.sock.setblocking(False)
        self.lines = []

    def read(self):
        while True:
            try:
                self.lines.append(self.sock.recv(4096).decode("utf-8", "replace"))
            except BlockingIOError:
                return self.lines

    def text(self):
        return "\n".join(self.read())


@pytest.fixture
def syslog(tmp_path):
    log = SystemLog(tmp_path / "log.sock")
    yield log
    log.sock.close()


def door32_board(board, data):
    board.door_cfg(kind="DOOR32")
    board.screens()
    (board.bbs / "DOOR32.SYS").write_bytes(data)


def assert_nothing_for_the_sysop(raw):
    raw = bytes(raw)
    for word in SYSOP_ONLY:
        assert word not in raw, f"{word!r} reached the caller"


class OnPty:
    """The door started on a pseudo-terminal that is the caller's (standard input, output and
    error), as boards that run doors on a pty do."""

    def __init__(self, board, env, argv=None):
        argv = argv or [str(DOOR), "door.cfg"]
        self.child = pexpect.spawn(argv[0], argv[1:], cwd=str(board.root), env=_environment(env),
                                   dimensions=(25, 80))
        self.caller = Terminal(self.child.child_fd, "cp437", bbs=True)

    def send(self, data):
        self.child.send(data)

    def wait_exit(self, timeout=15):
        end = time.monotonic() + timeout
        while self.child.isalive():
            assert time.monotonic() < end, self.caller.text()
            self.caller.pump(0.1)
        self.caller.pump(0.1)
        self.child.close()
        return self.child.exitstatus

    def sysop_output(self):
        return b""

    def close(self):
        if self.child.isalive():
            self.child.kill(9)
        self.child.close(force=True)


class OnDescriptors:
    """The door started with what the board gives it: standard input, output and error as
    Popen takes them, and a socket moved to a fixed descriptor number."""

    def __init__(self, board, env, number, stdin, stdout, stderr):
        self.caller_fd, door_fd = telnet_pair()
        # The board's own copy of its end, to see what the door left unread.
        self.board_copy = os.dup(door_fd)
        self.process = subprocess.Popen(
            [str(DOOR), "door.cfg"], cwd=str(board.root), env=_environment(env), stdin=stdin,
            stdout=stdout, stderr=stderr, close_fds=False,
            preexec_fn=lambda: os.dup2(door_fd, number))
        os.close(door_fd)
        self.stderr = b""

    def wait_exit(self, timeout=15):
        end = time.monotonic() + timeout
        while self.process.poll() is None:
            assert time.monotonic() < end, self.caller.text()
            self.caller.pump(0.1)
        self.caller.pump(0.1)
        if self.process.stderr:
            self.stderr = self.process.stderr.read()
        return self.process.returncode

    def sysop_output(self):
        return self.stderr

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for f in (self.process.stdin, self.process.stdout, self.process.stderr):
            if f:
                f.close()
        for fd in (self.caller_fd, self.board_copy):
            os.close(fd)


class OnSocket(OnDescriptors):
    """The caller is a telnet client on the socket's other end."""

    def __init__(self, board, env, number, stdin=subprocess.DEVNULL):
        super().__init__(board, env, number, stdin, subprocess.DEVNULL, subprocess.PIPE)
        self.caller = TelnetCaller(self.caller_fd)

    def send(self, data):
        self.caller.type(data)


class OnPipes(OnDescriptors):
    """Pipes the board pumps (standard error into the same pipe as output), with the caller's
    socket inherited beside them; the board writes into that socket, which the door must leave
    alone."""

    def __init__(self, board, env, number):
        super().__init__(board, env, number, subprocess.PIPE, subprocess.PIPE, subprocess.STDOUT)
        self.caller = Terminal(self.process.stdout.fileno(), "cp437", bbs=True)
        os.write(self.caller_fd, b"typed at the board")

    def send(self, data):
        os.write(self.process.stdin.fileno(), data if isinstance(data, bytes) else data.encode())

    def socket_untouched(self):
        os.set_blocking(self.board_copy, False)
        assert os.read(self.board_copy, 100) == b"typed at the board"
        os.set_blocking(self.caller_fd, False)
        with pytest.raises(BlockingIOError):
            os.read(self.caller_fd, 100)


ROWS = {
    "Synchronet standard I/O": (SYNCHRONET_STDIO, lambda b, e: OnPty(b, e), True),
    "Synchronet socket": (SYNCHRONET_SOCKET, lambda b, e: OnSocket(b, e, 14), False),
    "WWIV exec mode STDIO": (WWIV, lambda b, e: OnPipes(b, e, 6), True),
    "WWIV exec mode none": (WWIV, lambda b, e: OnSocket(b, e, 6), False),
    "ENiGMA any io": (ENIGMA, lambda b, e: OnPty(b, e), True),
}


@pytest.mark.parametrize("row", ROWS)
def test_door32_as_each_board_writes_it(board, syslog, row):
    data, start, stderr_is_callers = ROWS[row]
    door32_board(board, data)
    door = start(board, {"TAVRIN_SYSLOG_SOCKET": syslog.path})
    try:
        door.caller.wait_for(PAUSE, timeout=15)
        door.send(" ")
        door.caller.wait_for(MENU)
        door.send("!")
        door.caller.wait_for(PAUSE)
        door.send(" ")
        assert door.wait_exit() == 0
        if isinstance(door, OnPipes):
            door.socket_untouched()
    finally:
        door.close()
    assert_nothing_for_the_sysop(door.caller.raw)
    if stderr_is_callers:
        # The sysop is told in the system log what standard error would have said.
        log = syslog.text()
        assert f"<13>tavrin-door[" in log and NO_WRITE_BACK in log, log
        if isinstance(door, OnPty):
            assert NO_SCREEN in log
    else:
        assert NO_WRITE_BACK.encode() in door.sysop_output()
        assert syslog.read() == []


@pytest.mark.parametrize("line", ["fd:5", "fd:6", "/dev/tty"])
def test_a_line_that_is_the_doors_own_terminal_gets_no_console(board, syslog, line):
    """The caller's line named as a copy of standard input or output, or as /dev/tty: the pty
    is the caller's, so the sysop's screen stays off it."""
    board.door_sys()
    board.screens()
    argv = ["/bin/sh", "-c", f'exec "$0" door.cfg 5<&0 6>&1', str(DOOR)]
    door = OnPty(board, {"TAVRIN_LINE": line, "TAVRIN_SYSLOG_SOCKET": syslog.path}, argv)
    try:
        door.caller.wait_for(PAUSE, timeout=15)
        door.send(" ")
        door.caller.wait_for(MENU)
        door.send("!")
        door.caller.wait_for(PAUSE)
        door.send(" ")
        assert door.wait_exit() == 0
    finally:
        door.close()
    assert_nothing_for_the_sysop(door.caller.raw)
    assert syslog.read() == [f"<13>tavrin-door[{door.child.pid}]: {NO_SCREEN}"]


def _marking_shell(board):
    marker = board.root / "shell-ran"
    script = board.root / "login-shell"
    script.write_text(f"#!/bin/sh\ntouch '{marker}'\n")
    script.chmod(0o755)
    return {"SHELL": str(script)}, marker


def test_alt_d_never_runs_the_login_shell(board, door_factory, syslog):
    """SHELL is set for every login; only COMSPEC names the sysop's shell. A caller whom a board
    runs on the door's own pty presses Alt+D; so does the sysop at the console."""
    env, marker = _marking_shell(board)
    door32_board(board, SYNCHRONET_STDIO)
    caller = OnPty(board, {**env, "TAVRIN_SYSLOG_SOCKET": syslog.path})
    try:
        caller.caller.wait_for(PAUSE, timeout=15)
        caller.send(" ")
        caller.caller.wait_for(MENU)
        caller.send(b"\x1bd")
        caller.caller.pump(1.0)
        caller.send("!")
        caller.caller.wait_for(PAUSE)
        caller.send(" ")
        assert caller.wait_exit() == 0
    finally:
        caller.close()
    assert not marker.exists(), "the caller got a shell"
    assert "Your sysop has dropped to DOS" not in caller.caller.text()

    board.door_cfg()
    board.door_sys()
    sysop = door_factory(board, env=env)
    sysop.wait_caller(PAUSE)
    sysop.send(" ")
    sysop.wait_caller(MENU)
    sysop.wait_sysop(MENU)
    sent = len(sysop.caller.raw)
    sysop.key(b"\x1bd")
    # With nothing to run, the notice is painted over by the repaint at once.
    sysop.caller.wait_raw(b"Your sysop has dropped to DOS.....", start=sent)
    sysop.caller.wait_raw(b"\x1b[2J", start=sent)
    sysop.wait_caller(MENU)
    sysop.send("!")
    sysop.wait_caller("Thank you for calling!")
    sysop.send(" ")
    assert sysop.wait_exit() == 0
    assert not marker.exists(), "SHELL ran without COMSPEC"


@pytest.mark.parametrize("case", ["DOOR.SYS missing, caller on stdio", "bad IRQ, DOOR32.SYS type 0",
                                  "standard error to a file"])
def test_a_start_up_failure_on_the_callers_terminal_goes_to_the_system_log(board, syslog, case):
    """Found once the line is known to be the door's own terminal: nothing is drawn there, and
    the sysop reads it in the system log (and on standard error where that is not the caller's)."""
    env, argv = {"TAVRIN_LINE": "stdio"}, [str(DOOR), "door.cfg"]
    message = f"■ ERROR: {board.bbs}/DOOR.SYS not found!"
    if case.startswith("bad IRQ"):
        door32_board(board, SYNCHRONET_STDIO)
        env, argv = {}, argv + ["99"]
        message = "■ ERROR: Invalid Nonstandard IRQ!"
    elif case.startswith("standard error"):
        argv = ["/bin/sh", "-c", 'exec "$0" door.cfg 2>errors.log', str(DOOR)]
    door = OnPty(board, {**env, "TAVRIN_SYSLOG_SOCKET": syslog.path}, argv)
    try:
        assert door.wait_exit() == 0
    finally:
        door.close()
    assert bytes(door.caller.raw) == b""
    ident = f"tavrin-door[{door.child.pid}]: "
    assert syslog.read() == [f"<13>{ident}{NO_SCREEN}", f"<11>{ident}{message}"]
    if case.startswith("standard error"):
        assert (board.root / "errors.log").read_text() == f"{NO_SCREEN}\n{message}\n"
