"""Drives the real binaries through pseudo-terminals for the end-to-end tests.

The sysop's terminal is a pty run by pexpect and rendered by pyte (the door draws UTF-8 glyphs
there). The caller's line is a second pty whose slave the door opens as its serial device
(TAVRIN_LINE); the caller's screen is another pyte screen fed with code page 437 bytes.
"""
import glob
import os
import re
import select
import signal
import subprocess
import time
from pathlib import Path

import pexpect
import pyte
from pyte.streams import Stream

REPO = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("TAVRIN_BUILD", REPO / "build"))
DOOR = BUILD / "bin" / "tavrin-door"
SETUP = BUILD / "bin" / "tavrin-setup"
SCREENS = REPO / "screens"

CRLF = b"\r\n"

# A PC shows the control range as glyphs; only these bytes act as controls on a BBS terminal.
_CONTROL_GLYPHS = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
_ACTING_CONTROLS = {0x00, 0x07, 0x08, 0x09, 0x0A, 0x0D, 0x1B}


def cp437_text(data):
    """Code page 437 bytes as a BBS terminal shows them: controls act, other low bytes are glyphs."""
    out = []
    for b in data:
        if b < 0x20 and b not in _ACTING_CONTROLS:
            out.append(_CONTROL_GLYPHS[b])
        elif b == 0x7F:
            out.append("⌂")
        else:
            out.append(bytes([b]).decode("cp437"))
    return "".join(out)


class _RepStream(Stream):
    """pyte 0.8 ignores CSI b (repeat the last character), which ncurses may send."""

    csi = dict(Stream.csi, b="repeat_last")
    events = Stream.events | {"repeat_last"}


class _Screen(pyte.Screen):
    last_char = " "

    def draw(self, data):
        if data:
            self.last_char = data[-1]
        super().draw(data)

    def repeat_last(self, count=1, *args, **kwargs):
        super().draw(self.last_char * max(1, count))


class Terminal:
    """A pyte screen fed from a descriptor, with the raw bytes kept."""

    def __init__(self, fd, encoding, bbs=False, cols=80, rows=25, homes=True):
        self.fd = fd
        self.encoding = encoding
        self.bbs = bbs
        # False: a code page 437 terminal that, like xterm, neither homes on ESC[2J nor clears on
        # a form feed.
        self.homes = homes
        self.screen = _Screen(cols, rows)
        self.stream = _RepStream(self.screen)
        self.raw = bytearray()
        self._pending = b""
        self.closed = False

    def feed(self, data):
        self.raw += data
        if self.bbs:
            if self.homes:
                # A BBS caller's terminal homes the cursor on a clear screen and clears on a form
                # feed.
                data = data.replace(b"\x1b[2J", b"\x1b[2J\x1b[H").replace(b"\x0c", b"\x1b[2J\x1b[H")
            text = cp437_text(data)
        else:
            data = self._pending + data
            text = data.decode("utf-8", errors="ignore")
            # Keep an incomplete UTF-8 sequence for the next chunk.
            cut = len(data)
            while cut > 0 and (data[cut - 1] & 0xC0) == 0x80:
                cut -= 1
            if cut > 0 and data[cut - 1] >= 0xC0 and len(data) - (cut - 1) < _utf8_len(data[cut - 1]):
                self._pending = data[cut - 1:]
                text = data[: cut - 1].decode("utf-8", errors="ignore")
            else:
                self._pending = b""
        self.stream.feed(text)

    def receive(self, data):
        """What arrived from the descriptor; a telnet client unframes it first."""
        self.feed(data)

    def pump(self, timeout=0.05):
        """Reads what has arrived within timeout seconds."""
        end = time.monotonic() + timeout
        got = False
        while not self.closed:
            left = max(0.0, end - time.monotonic())
            r, _, _ = select.select([self.fd], [], [], left)
            if not r:
                break
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                data = b""
            if not data:
                self.closed = True
                break
            self.receive(data)
            got = True
            end = time.monotonic() + 0.02
        return got

    def text(self):
        return "\n".join(self.screen.display)

    def row(self, n):
        return self.screen.display[n - 1]

    def cell(self, column, row):
        return self.screen.buffer[row - 1][column - 1]

    def wait_for(self, needle, timeout=10.0):
        end = time.monotonic() + timeout
        while True:
            if needle in self.text():
                return
            if time.monotonic() > end or self.closed:
                raise AssertionError(f"{needle!r} not on screen:\n{self.text()}")
            self.pump(0.1)

    def wait_raw(self, needle, timeout=10.0, start=0):
        end = time.monotonic() + timeout
        while needle not in bytes(self.raw[start:]):
            if time.monotonic() > end or self.closed:
                raise AssertionError(f"{needle!r} not received; got {bytes(self.raw[start:])[-400:]!r}")
            self.pump(0.1)


def _utf8_len(lead):
    return 2 if lead < 0xE0 else 3 if lead < 0xF0 else 4


def write_lines(path, lines):
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    data = b"".join((ln.encode("cp437") if isinstance(ln, str) else ln) + CRLF for ln in lines)
    path.write_bytes(data)
    return path


def door_sys_lines(**f):
    """A 52-line DOOR.SYS; keyword arguments override line numbers given as l<N>."""
    lines = [""] * 52
    defaults = {
        1: "COM1", 2: "2400", 3: "8", 4: "1", 5: "N", 6: "Y", 7: "Y", 8: "Y", 9: "N",
        10: "John Caller", 11: "Springfield, IL", 12: "555-123-4567", 13: "555-765-4321",
        14: "SECRET", 15: "10", 16: "5", 17: "12/01/26", 18: "3600", 19: "45", 20: "GR",
        21: "25", 22: "Y", 23: "1,2,3", 24: "1", 25: "12/31/99", 26: "123", 27: "X",
        28: "0", 29: "0", 30: "0", 31: "0", 32: "0", 33: "12/01/26", 34: "0", 35: "0",
        36: "Johnny", 37: "00:00", 38: "Y", 39: "N", 40: "Y", 41: "7", 42: "0", 43: "01/01/27",
        44: "1", 45: "Y", 46: "0", 47: "0", 48: "0", 49: "32768", 50: "0", 51: "0", 52: "0",
    }
    for n, v in defaults.items():
        lines[n - 1] = v
    for key, v in f.items():
        lines[int(key[1:]) - 1] = str(v)
    return lines


SYSOP_CTL_FIELDS = [
    "sysopName", "allowComments", "allowUpgrades", "newUserLevel", "visitingSysopLevel",
    "newUserPassword", "useDisclaimer", "compareWithDropFile", "usePhoneLockout", "runsTriBbs",
    "useSysdefForm", "useInternalForms", "visitingSysopMinutes",
]


def sysop_ctl_lines(**f):
    values = {
        "sysopName": "Sam Sysop", "allowComments": "Y", "allowUpgrades": "Y", "newUserLevel": "20",
        "visitingSysopLevel": "30", "newUserPassword": "NONE", "useDisclaimer": "N",
        "compareWithDropFile": "N", "usePhoneLockout": "N", "runsTriBbs": "Y",
        "useSysdefForm": "N", "useInternalForms": "Y", "visitingSysopMinutes": "15",
    }
    values.update({k: str(v) for k, v in f.items()})
    return [values[k] for k in SYSOP_CTL_FIELDS]


class Board:
    """A temporary board: the door's directory with door.cfg and sysop.ctl, and the BBS directory
    bbs/ with the drop file and nwork/callers.log."""

    def __init__(self, root):
        self.root = Path(root)
        self.bbs = self.root / "bbs"
        (self.bbs / "nwork").mkdir(parents=True, exist_ok=True)
        (self.bbs / "nwork" / "callers.log").write_bytes(b"")
        self.door_cfg()
        self.sysop_ctl()

    def door_cfg(self, kind="GAP", path=None, locked="0", lines=None):
        lines = lines if lines is not None else [kind, path if path is not None else str(self.bbs) + "/",
                                                 "Test Board", "Sam Sysop", locked]
        return write_lines(self.root / "door.cfg", lines)

    def sysop_ctl(self, **f):
        return write_lines(self.root / "sysop.ctl", sysop_ctl_lines(**f))

    def door_sys(self, name="DOOR.SYS", **f):
        return write_lines(self.bbs / name, door_sys_lines(**f))

    def screens(self):
        if SCREENS.is_dir():
            for p in SCREENS.iterdir():
                if p.is_file() and not p.name.endswith(".py"):
                    (self.root / p.name).write_bytes(p.read_bytes())

    def file(self, name):
        return (self.root / name).read_bytes()

    def caller_log(self):
        return (self.bbs / "nwork" / "callers.log").read_bytes()


def _environment(extra):
    env = {k: v for k, v in os.environ.items() if not k.startswith("TAVRIN_")}
    env.update({"TERM": "xterm-256color", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})
    env.update(extra or {})
    return env


# What AddressSanitizer, LeakSanitizer and UBSan print on a finding; on a sanitizer build any
# such report fails the test, whatever the door did afterwards.
_SANITIZER_REPORT = re.compile(rb"==\d+==ERROR: \w*Sanitizer|(?:\d|>): runtime error: ")


def assert_no_sanitizer_report(output, what):
    found = _SANITIZER_REPORT.search(bytes(output))
    if found:
        start = max(0, found.start() - 200)
        raise AssertionError(f"sanitizer report from {what}:\n"
                             + bytes(output[start:start + 4000]).decode("utf-8", "replace"))


def _libfaketime():
    """The preload library itself: the faketime wrapper keeps a named semaphore and shared
    memory per run in /dev/shm, left behind whenever a test kills it, and refuses to start once
    a later run gets a pid that was used before."""
    found = glob.glob("/usr/lib/*/faketime/libfaketime.so.1") + glob.glob(
        "/usr/lib/faketime/libfaketime.so.1")
    if not found:
        raise RuntimeError("libfaketime is not installed (Debian package faketime)")
    return found[0]


def faketime_prefix(clock):
    if not clock:
        return []
    settings = [f"LD_PRELOAD={_libfaketime()}", f"FAKETIME={clock}"]
    asan = os.environ.get("ASAN_OPTIONS")
    if asan is not None:
        # LeakSanitizer cannot stop the program's threads at exit under libfaketime (the futex
        # calls fail); leaks are still checked in every run without faketime.
        settings.append(f"ASAN_OPTIONS={asan}:detect_leaks=0")
    return ["env"] + settings


class Door:
    """tavrin-door with the sysop's terminal on a pty and, unless caller is None, the caller on
    a second pty opened by the door as its line."""

    def __init__(self, board, args=("door.cfg",), caller=True, env=None, faketime=None,
                 program=None):
        self.board = board
        extra = dict(env or {})
        self.caller = None
        self.caller_master = None
        if caller:
            master, slave = os.openpty()
            self.caller_master = master
            extra.setdefault("TAVRIN_LINE", os.ttyname(slave))
            os.close(slave)
            self.caller = Terminal(master, "cp437", bbs=True)
        cmd = faketime_prefix(faketime) + [str(program or DOOR)] + list(args)
        self.child = pexpect.spawn(cmd[0], cmd[1:], cwd=str(board.root), env=_environment(extra),
                                   dimensions=(25, 80))
        self.sysop = Terminal(self.child.child_fd, "utf-8")

    def pump(self, timeout=0.05):
        self.sysop.pump(timeout)
        if self.caller and not self.caller.closed:
            self.caller.pump(0.01)

    def send(self, data):
        """Bytes from the caller."""
        if isinstance(data, str):
            data = data.encode("cp437")
        os.write(self.caller_master, data)

    def key(self, data):
        """Keys from the sysop's keyboard."""
        self.child.send(data)

    def hang_up(self):
        if self.caller_master is not None:
            os.close(self.caller_master)
            self.caller_master = None
            self.caller.closed = True

    def wait_caller(self, needle, timeout=10.0):
        end = time.monotonic() + timeout
        while needle not in self.caller.text():
            if time.monotonic() > end:
                raise AssertionError(f"{needle!r} not on the caller's screen:\n{self.caller.text()}")
            self.pump(0.1)

    def wait_sysop(self, needle, timeout=10.0):
        end = time.monotonic() + timeout
        while needle not in self.sysop.text():
            if time.monotonic() > end or not self.child.isalive() and not self.sysop.pump(0.1):
                raise AssertionError(f"{needle!r} not on the sysop's screen:\n{self.sysop.text()}")
            self.pump(0.1)

    def wait_exit(self, timeout=15.0):
        end = time.monotonic() + timeout
        while self.child.isalive():
            if time.monotonic() > end:
                self.child.kill(signal.SIGKILL)
                raise AssertionError(f"door did not end; sysop screen:\n{self.sysop.text()}")
            self.pump(0.1)
        self.pump(0.1)
        self.child.wait() if self.child.exitstatus is None and self.child.signalstatus is None else None
        assert_no_sanitizer_report(self.sysop.raw, "the door (sysop terminal)")
        return self.child.exitstatus

    def terminate(self):
        if self.child.isalive():
            self.child.kill(signal.SIGTERM)
        return self.wait_exit()

    def close(self):
        if self.child.isalive():
            self.child.kill(signal.SIGKILL)
        # Whatever the door wrote before it ended, a report at exit included.
        if not self.sysop.closed:
            self.sysop.pump(0.05)
        self.child.close(force=True)
        if self.caller_master is not None:
            os.close(self.caller_master)
            self.caller_master = None
        assert_no_sanitizer_report(self.sysop.raw, "the door (sysop terminal)")


def run_headless(board, args, env=None, timeout=20, faketime=None, stdin=subprocess.DEVNULL):
    """Runs a program with no terminal at all; returns (exit code, stdout, stderr)."""
    cmd = faketime_prefix(faketime) + [str(DOOR)] + list(args)
    p = subprocess.run(cmd, cwd=str(board.root), env=_environment(env), stdin=stdin,
                       capture_output=True, timeout=timeout)
    assert_no_sanitizer_report(p.stderr, "the door (stderr)")
    return p.returncode, p.stdout, p.stderr
