"""tavrin-setup on a pseudo-terminal: the questions where the sysop sees them, the files it writes
byte for byte, its exit codes, and the door starting from those files."""
import os
import pathlib
import select
import signal
import time

import pexpect
import pytest

import pyte.graphics

import doorlib
from doorlib import DOOR, SETUP, Board, Terminal, _environment, faketime_prefix

pytestmark = pytest.mark.skipif(not SETUP.exists(), reason=f"{SETUP} is not built")

# The title, the scrolling and the fades take about twenty seconds at their own pace.
FAST = "+0 x20"
MARK = "\u2500" * 6  # the marker's three pairs of rules, as the terminal shows code page 437 0xC4

DOOR_CFG_QUESTIONS = [
    # prompt, its column and row, where the answer is typed, help lines (column, row, text)
    ("Enter your BBS Software: ", 17, 6, 49, 6,
     [(5, 9, "TRIBBS, SF (SpitFire), GAP(Door.SYS), WWIV(Chain.TXT), RBBS(Dorinfox.DEF),"),
      (17, 10, "PCB (PCBoard), WC (WildCat!)")]),
    ("Enter the FULL path to your BBS dropfile: ", 3, 6, 51, 6,
     [(17, 10, "Example : C:\\TRIBBS\\"), (17, 11, "Don't forget the trailing '\\'")]),
    ("What is your BBS Name?: ", 9, 6, 40, 6, []),
    ("What is the FULL name of the Sysop?: ", 8, 6, 52, 6, []),
    ("Please enter your locked baud rate: ", 4, 9, 47, 9,
     [(17, 10, "ie. 19200, 38400, etc.."), (17, 11, "Enter a 0 if you don't lock your port")]),
]

SYSOP_CTL_QUESTIONS = [
    "Enter Sysop's Name: ",
    "Allow Comments to Sysop? Type Y or N: ",
    "Allow Sec. Level Upgrades? Type Y or N: ",
    "Sec. Level to raise new users to: ",
    "Sec. Level to raise Visiting Sysops to: ",
    "New User Password (NUP)  Type NONE to not use: ",
    "Shall we use the Disclaimer screen? Y/N: ",
    "Compare Entered info vs. Dropfile? Type Y or N: ",
    "Use the Phone Lockout List?  Type Y or N: ",
    "Do you run TRiBBS?  Type Y or N: ",
    "Use Sysop Made Tavrin (SYSDEF.DAT)? Type Y or N: ",
    "Use The VORK Internal Forms?  Type Y or N: ",
    "Time to add when upgrading Visiting Sysops (type 0 if no upgrade): ",
]

SYSOP_CTL_TYPED = ["Sam Sysop", "Y", "y", "20", "30", "NONE", "N", "N", "N", "Y", "N", "Y", "15"]
SYSOP_CTL_WRITTEN = ["Sam Sysop", "Y", "Y", "20", "30", "NONE", "N", "N", "N", "Y", "N", "Y", "15"]


LIGHT_BLUE, BLUE, DARK_GREY, WHITE, CYAN = "brightblue", "blue", "brightblack", "brightwhite", "cyan"


class _BrightScreen(doorlib._Screen):
    """pyte 0.8 takes the bright colours (SGR 90-97) for bold dark ones, and the bold stays when a
    dark colour follows; here they are colours of their own, as on the terminal."""

    def select_graphic_rendition(self, *attrs):
        bright = None
        plain = []
        for a in attrs:
            if 90 <= a <= 97:
                bright, a = a, a - 60
            elif 30 <= a <= 39 or a == 0:
                bright = None
            plain.append(a)
        super().select_graphic_rendition(*plain)
        if bright is not None:
            name = "bright" + pyte.graphics.FG_ANSI[bright - 60]
            self.cursor.attrs = self.cursor.attrs._replace(fg=name)


def colour(s, column, row):
    return s.term.cell(column, row).fg


def marker_colours(s, column, row):
    return [colour(s, column + i, row) for i in (0, 2, 4)]


def crlf(lines):
    return b"".join(line.encode("cp437") + b"\r\n" for line in lines)


class Setup:
    def __init__(self, cwd, faketime=FAST, env=None):
        cmd = faketime_prefix(faketime) + [str(SETUP)]
        self.child = pexpect.spawn(cmd[0], cmd[1:], cwd=str(cwd), env=_environment(env),
                                   dimensions=(25, 80))
        self.term = Terminal(self.child.child_fd, "utf-8")
        self.term.screen = _BrightScreen(80, 25)
        self.term.stream = doorlib._RepStream(self.term.screen)

    def wait(self, done, what, timeout=20.0):
        """Feeds the screen one read at a time until done() holds, so that a screen shown only
        for a moment (the title, under faketime) is still seen."""
        end = time.monotonic() + timeout
        while not done():
            left = end - time.monotonic()
            if left <= 0 or self.term.closed:
                raise AssertionError(f"{what}; the screen:\n{self.term.text()}")
            r, _, _ = select.select([self.term.fd], [], [], min(left, 0.1))
            if not r:
                continue
            try:
                data = os.read(self.term.fd, 65536)
            except OSError:
                data = b""
            if not data:
                self.term.closed = True
            else:
                self.term.feed(data)

    def wait_row(self, row, column, text, timeout=20.0):
        """Waits until text stands at that column of that row."""
        self.wait(lambda: self.term.row(row)[column - 1:column - 1 + len(text)] == text,
                  f"{text!r} not at column {column}, row {row}", timeout)

    def cursor(self):
        return self.term.screen.cursor.x + 1, self.term.screen.cursor.y + 1

    def wait_cursor(self, column, row, timeout=20.0):
        self.wait(lambda: self.cursor() == (column, row), f"cursor not at {(column, row)}", timeout)

    def answer(self, text):
        """Typed on the sysop's UTF-8 terminal, Enter after it."""
        self.child.send(text.encode("utf-8") + b"\r")

    def door_cfg(self, answers, current=None):
        """Answers the door.cfg questions, checking each where it stands; current: the values of
        an existing door.cfg, shown on row 13."""
        for n, ((prompt, column, row, acol, arow, helps), typed) in enumerate(
                zip(DOOR_CFG_QUESTIONS, answers)):
            self.wait_row(row, column, MARK + prompt)
            for hcol, hrow, text in helps:
                self.wait_row(hrow, hcol, text)
            self.wait_cursor(acol, arow)
            assert self.term.row(row)[:column - 1].strip() == ""
            assert marker_colours(self, column, row) == [LIGHT_BLUE, BLUE, DARK_GREY]
            assert colour(self, column + 6, row) == WHITE
            info = set()
            if current is not None:
                self.wait_row(13, 17, f"Now: {current[n]}   (Enter keeps it)")
                info = {13}
            # The earlier question has scrolled off: only this one and its help are shown.
            shown = [r for r in range(1, 26) if self.term.row(r).strip()]
            assert shown == sorted({row} | {hrow for _, hrow, _ in helps} | info), self.term.text()
            for line in typed if isinstance(typed, list) else [typed]:
                self.answer(line)

    def sysop_ctl(self, answers):
        self.sysop_ctl_from(0, answers)

    def sysop_ctl_from(self, first, answers):
        """Answers the sysop.ctl questions from the one numbered first (0-12)."""
        for i, (prompt, typed) in enumerate(zip(SYSOP_CTL_QUESTIONS[first:], answers), start=first):
            self.wait_row(10, 1, MARK + prompt)
            self.wait_cursor(7 + len(prompt), 10)
            notice = "Now Entering information for your Sysop.CTL file!"
            assert (self.term.row(1).startswith(notice)) == (i == 0)
            assert marker_colours(self, 1, 10) == [LIGHT_BLUE, BLUE, DARK_GREY]
            assert colour(self, 7, 10) == WHITE
            self.answer(typed)

    def program_pid(self):
        """The pid of tavrin-setup itself (env, which sets up faketime, execs it in place)."""
        pid = self.child.pid
        if os.path.realpath(f"/proc/{pid}/exe") != os.path.realpath(SETUP):
            raise AssertionError("tavrin-setup is not running")
        return pid

    def wait_exit(self, timeout=30.0):
        end = time.monotonic() + timeout
        while self.child.isalive():
            if time.monotonic() > end:
                self.child.kill(signal.SIGKILL)
                raise AssertionError(f"setup did not end:\n{self.term.text()}")
            self.term.pump(0.1)
        self.term.pump(0.1)
        self.child.wait() if self.child.exitstatus is None and self.child.signalstatus is None else None
        return self.child.exitstatus

    def close(self):
        if self.child.isalive():
            self.child.kill(signal.SIGKILL)
        self.child.close(force=True)


@pytest.fixture
def setup_factory():
    runs = []

    def start(cwd, **kwargs):
        s = Setup(cwd, **kwargs)
        runs.append(s)
        return s

    yield start
    for s in runs:
        s.close()


def test_full_run_writes_both_files(tmp_path, setup_factory):
    s = setup_factory(tmp_path)
    s.wait_row(8, 20, "HQR Setup version 3.0!  for VORK!")
    s.door_cfg(["gap", "C:\\BBS", "The \u00a2 Board", "Sam Sysop", "38400"])

    s.wait_row(13, 14, MARK + "or DOORNAME DOOR.CFG /L to run it locally!")
    box = ["Config File has been written to DOOR.CFG", "To run this door from your BBS software, ",
           "make a batch file with the following line:", "DOORNAME DOOR.CFG",
           "or DOORNAME DOOR.CFG /L to run it locally!"]
    for i, text in enumerate(box):
        assert s.term.row(9 + i)[13:19 + len(text)] == MARK + text
        assert s.term.row(9 + i)[61:67] == MARK
    # The closing box's markers: bright to dark on the left, reversed on the right.
    for i, _ in enumerate(box):
        assert marker_colours(s, 14, 9 + i) == [LIGHT_BLUE, BLUE, DARK_GREY]
        assert marker_colours(s, 62, 9 + i) == [DARK_GREY, BLUE, LIGHT_BLUE]
        assert colour(s, 20, 9 + i) == WHITE
    # The directory got the separator it lacked, of the kind it already used.
    assert (tmp_path / "door.cfg").read_bytes() == b"gap\r\nC:\\BBS\\\r\nThe \x9b Board\r\nSam Sysop\r\n38400\r\n"
    assert not (tmp_path / "sysop.ctl").exists()

    s.sysop_ctl(SYSOP_CTL_TYPED)
    s.wait_row(9, 1, "SetUp v3.0 for VORK v5.0")
    s.wait_row(10, 1, "\u2500" * 26 + " ")
    assert s.term.row(8)[:27] == "\u2500" * 26 + " "
    assert (colour(s, 1, 8), colour(s, 1, 9), colour(s, 26, 10)) == (DARK_GREY, CYAN, DARK_GREY)
    assert s.wait_exit() == 0
    assert (tmp_path / "sysop.ctl").read_bytes() == crlf(SYSOP_CTL_WRITTEN)

    # xterm-256color can change its colours: the fades set all sixteen, from black up to the PC
    # palette, and the terminal gets its own palette back at the end.
    raw = bytes(s.term.raw)
    for n in range(16):
        assert f"\x1b]4;{n};rgb:00/00/00".encode() in raw
    assert b"\x1b]4;8;rgb:55/55/55" in raw and b"\x1b]4;15;rgb:FF/FF/FF" in raw
    assert raw.rfind(b"\x1b]104") > raw.rfind(b"\x1b]4;")


def test_terminal_without_colour_changes_gets_no_fades(tmp_path, setup_factory):
    s = setup_factory(tmp_path, env={"TERM": "screen-256color"})
    s.door_cfg(["WC", "C:\\WC\\", "Board", "Sysop", "0"])
    s.sysop_ctl(SYSOP_CTL_TYPED)
    assert s.wait_exit() == 0
    assert b"\x1b]4;" not in bytes(s.term.raw)
    assert (tmp_path / "door.cfg").read_bytes() == b"WC\r\nC:\\WC\\\r\nBoard\r\nSysop\r\n0\r\n"
    assert (tmp_path / "sysop.ctl").read_bytes() == crlf(SYSOP_CTL_WRITTEN)


@pytest.mark.parametrize("signo, code", [
    (signal.SIGTERM, 128 + signal.SIGTERM),
    (signal.SIGINT, 128 + signal.SIGINT),
    (signal.SIGHUP, 100),
])
def test_stopped_mid_questions_writes_nothing_fails_and_restores_the_palette(tmp_path, setup_factory,
                                                                            signo, code):
    s = setup_factory(tmp_path)
    s.door_cfg(["GAP", "C:\\BBS\\", "Board", "Sysop", "0"])
    s.wait_row(10, 1, MARK + SYSOP_CTL_QUESTIONS[0])
    start = len(s.term.raw)
    os.kill(s.program_pid(), signo)
    assert s.wait_exit() == code
    assert b"\x1b]104" in bytes(s.term.raw[start:])
    assert (tmp_path / "door.cfg").exists()
    assert not (tmp_path / "sysop.ctl").exists()


@pytest.mark.parametrize("typed, written", [
    ("19200 baud", b"19200"),
    ("0", b"0"),
    (["", "   ", "2400"], b"2400"),
])
def test_rate_is_written_as_a_number(tmp_path, setup_factory, typed, written):
    s = setup_factory(tmp_path)
    s.door_cfg(["TRIBBS", "C:\\TRIBBS\\", "Board", "Sysop", typed])
    s.sysop_ctl(SYSOP_CTL_TYPED)
    assert s.wait_exit() == 0
    assert (tmp_path / "door.cfg").read_bytes() == b"TRIBBS\r\nC:\\TRIBBS\\\r\nBoard\r\nSysop\r\n" + written + b"\r\n"


def test_answers_the_door_cannot_use_are_asked_again(tmp_path, setup_factory):
    """Each kind of answer refused where the door would fail: asked again at its place with one
    line saying what is wanted, nothing written until the door can use every line."""
    s = setup_factory(tmp_path)
    s.door_cfg(["GAP(Door.SYS)"])
    s.wait_row(14, 17, "Type one of GAP, PCB, SF, RBBS, WC, TRIBBS, WWIV or DOOR32.")
    s.wait_cursor(49, 6)
    assert s.term.row(6)[48:].strip() == ""  # the refused answer is wiped
    s.answer(" gap ")
    for (prompt, column, row, acol, arow, _), typed in zip(DOOR_CFG_QUESTIONS[1:4],
                                                         ["/srv/bbs/node1", "Board", "Sysop"]):
        s.wait_row(row, column, MARK + prompt)
        s.wait_cursor(acol, arow)
        s.answer(typed)
    s.wait_row(9, 4, MARK + "Please enter your locked baud rate: ")
    for bad in ["fast", "", "-5"]:
        s.wait_cursor(47, 9)
        s.answer(bad)
        s.wait_row(14, 17, "Type 0, or the rate your port is locked at, such as 38400.")
        s.wait_cursor(47, 9)
        assert s.term.row(9)[46:].strip() == ""
    assert not (tmp_path / "door.cfg").exists()
    s.answer("19200 baud")
    typed = list(SYSOP_CTL_TYPED)
    typed[2] = "yes"
    s.sysop_ctl(typed[:3])
    s.wait_row(13, 7, "Type Y for yes or N for no.")
    s.answer("n")
    s.wait_row(10, 1, MARK + SYSOP_CTL_QUESTIONS[3])
    s.answer("70000")
    s.wait_row(13, 7, "Type a security level, a whole number from 0 to 32767.")
    s.sysop_ctl_from(3, SYSOP_CTL_TYPED[3:])
    assert s.wait_exit() == 0
    assert (tmp_path / "door.cfg").read_bytes() == crlf(["gap", "/srv/bbs/node1/", "Board", "Sysop", "19200"])
    written = list(SYSOP_CTL_WRITTEN)
    written[2] = "N"
    assert (tmp_path / "sysop.ctl").read_bytes() == crlf(written)


def test_enter_keeps_the_current_values(tmp_path, setup_factory):
    """Changing one setting is one answer: every question shows its line and Enter keeps it."""
    cfg = ["GAP", "/srv/bbs/node1/", "Old Board", "Old Sysop", "38400"]
    (tmp_path / "door.cfg").write_bytes(crlf(cfg))
    (tmp_path / "sysop.ctl").write_bytes(crlf(SYSOP_CTL_WRITTEN))
    s = setup_factory(tmp_path)
    s.door_cfg(["", "", "New Board", "", ""], current=cfg)
    for i, prompt in enumerate(SYSOP_CTL_QUESTIONS):
        s.wait_row(10, 1, MARK + prompt)
        s.wait_row(12, 7, f"Now: {SYSOP_CTL_WRITTEN[i]}   (Enter keeps it)")
        s.answer("Y" if i == 6 else "")
    assert s.wait_exit() == 0
    cfg[2] = "New Board"
    assert (tmp_path / "door.cfg").read_bytes() == crlf(cfg)
    written = list(SYSOP_CTL_WRITTEN)
    written[6] = "Y"
    assert (tmp_path / "sysop.ctl").read_bytes() == crlf(written)


def _tty_modes(fd):
    import termios
    attrs = termios.tcgetattr(fd)
    return attrs[3] & (termios.ICANON | termios.ECHO | termios.ISIG), attrs[0] & termios.ICRNL


OLD_CFG = ["GAP", "/old/", "Old", "Old", "0"]


def _cooked_modes():
    import termios
    return termios.ICANON | termios.ECHO | termios.ISIG, termios.ICRNL


_COOKED = _cooked_modes()


@pytest.mark.parametrize("where, answers, key", [
    ("first question", [], b"\x03"),
    ("typing an answer", ["WWIV", "/new"], b"Board\x03"),
    ("start of an answer", ["WWIV"], b"\x1b"),
    ("sysop.ctl question", ["WWIV", "/new", "New", "New", "0"], b"\x1b"),
])
def test_ctrl_c_and_esc_leave_without_writing(tmp_path, setup_factory, where, answers, key):
    (tmp_path / "door.cfg").write_bytes(crlf(OLD_CFG))
    s = setup_factory(tmp_path)
    # The pseudo-terminal starts cooked; reading its modes here would race the setup's raw mode.
    before = _COOKED
    s.door_cfg(answers, current=OLD_CFG)
    if len(answers) == 5:
        s.wait_row(10, 1, MARK + SYSOP_CTL_QUESTIONS[0])
    else:
        prompt, column, row, acol, arow, _ = DOOR_CFG_QUESTIONS[len(answers)]
        s.wait_row(row, column, MARK + prompt)
        s.wait_cursor(acol, arow)
    start = len(s.term.raw)
    s.child.send(key)
    assert s.wait_exit() == 130
    assert b"\x1b]104" in bytes(s.term.raw[start:])  # the terminal's own palette back
    assert _tty_modes(s.child.child_fd) == before  # and its modes
    cfg = crlf(["WWIV", "/new/", "New", "New", "0"] if len(answers) == 5 else OLD_CFG)
    assert (tmp_path / "door.cfg").read_bytes() == cfg
    assert not (tmp_path / "sysop.ctl").exists()


def test_keys_typed_during_the_title_are_no_answer(tmp_path, setup_factory):
    """The sysop types while the title runs: the keys are dropped once, just before the first
    question, and what is typed at the question is the answer."""
    s = setup_factory(tmp_path)
    s.wait_row(8, 20, "HQR Setup version 3.0!  for VORK!")
    s.child.send(b" GAP\rxyz")
    s.door_cfg(["WC", "/srv/bbs/", "Board", "Sysop", "0"])
    s.sysop_ctl(SYSOP_CTL_TYPED)
    assert s.wait_exit() == 0
    assert (tmp_path / "door.cfg").read_bytes() == crlf(["WC", "/srv/bbs/", "Board", "Sysop", "0"])


def test_full_disk_stops_with_101(tmp_path, tmp_path_factory, setup_factory, write_fails_shim):
    flags = tmp_path_factory.mktemp("flags")
    (flags / "full").write_text("")
    # door.cfg is written to a temporary file first: that is where the disk fills.
    env = {"LD_PRELOAD": f"{doorlib._libfaketime()} {write_fails_shim}", "FAKETIME": FAST,
           "TAVRIN_FAIL_WRITE": "/.tavrin-", "TAVRIN_FAIL_DIR": str(flags)}
    if os.environ.get("ASAN_OPTIONS") is not None:
        env["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"] + ":detect_leaks=0"
    s = setup_factory(tmp_path, faketime=None, env=env)
    s.door_cfg(["GAP", "C:\\BBS\\", "Board", "Sysop", "0"])
    assert s.wait_exit() == 101
    assert sorted(p.name for p in tmp_path.iterdir()) == []


def _plant(link, target, owner):
    link.symlink_to(target)
    os.lchown(link, owner, owner)
    link.parent.chmod(0o777)  # a directory another local user may write


# (what, the file, the link's target, its owner, whether sysop.ctl is asked)
LINKED_FILES = [
    ("door.cfg planted by another user", "door.cfg", "outside", 65534, False),
    ("sysop.ctl planted by another user", "sysop.ctl", "outside", 65534, True),
    ("door.cfg leading to a device", "door.cfg", "/dev/null", 0, False),
]


@pytest.mark.parametrize("name, target, owner, asked", [c[1:] for c in LINKED_FILES],
                         ids=[c[0] for c in LINKED_FILES])
def test_a_link_it_did_not_expect_is_refused_with_5_and_its_target_untouched(
        tmp_path, tmp_path_factory, setup_factory, name, target, owner, asked):
    if target == "outside":
        outside = tmp_path_factory.mktemp("outside") / "passwd"
        outside.write_bytes(b"root:x:0:0:root:/root:/bin/bash\n")
        target = outside
    _plant(tmp_path / name, target, owner)
    before = pathlib.Path(target).read_bytes() if pathlib.Path(target).is_file() else None
    s = setup_factory(tmp_path)
    s.door_cfg(["GAP", "C:\\BBS\\", "Board", "Sysop", "0"])
    if asked:
        s.sysop_ctl(SYSOP_CTL_TYPED)
    assert s.wait_exit() == 5
    if before is not None:
        assert pathlib.Path(target).read_bytes() == before
    assert os.readlink(tmp_path / name) == str(target)
    assert not [p for p in tmp_path.iterdir() if p.name.startswith(".tavrin-")]


def test_a_keyboard_terminal_that_hangs_up_stops_with_100(tmp_path):
    """The terminal goes without a SIGHUP (it is not the program's controlling terminal): the
    program must notice, not wait on it for ever."""
    import subprocess
    master, slave = os.openpty()
    p = subprocess.Popen(faketime_prefix(FAST) + [str(SETUP)], cwd=str(tmp_path), stdin=slave,
                         stdout=slave,
                         stderr=subprocess.PIPE, env=_environment({"TERM": "xterm"}),
                         start_new_session=True)
    os.close(slave)
    term = Terminal(master, "utf-8")
    end = time.monotonic() + 20
    while "Enter your BBS Software:" not in term.text() and time.monotonic() < end:
        term.pump(0.1)
    assert "Enter your BBS Software:" in term.text()
    os.close(master)
    try:
        assert p.wait(timeout=10) == 100
        assert b"Runtime error 100: no keyboard: the terminal hung up" in p.stderr.read()
    finally:
        p.kill()
        p.wait()
    assert not (tmp_path / "door.cfg").exists()


def _door_gets_past_sysop_ctl(board, door_factory):
    """Runs the door on the board's files; True when it logged the caller's entry, which it does
    only after reading door.cfg and sysop.ctl."""
    board.door_sys()
    (board.bbs / "nwork" / "callers.log").write_bytes(b"")
    d = door_factory(board, faketime=FAST)
    end = time.monotonic() + 15
    while time.monotonic() < end and b"is Entering" not in board.caller_log():
        d.pump(0.1)
        if not d.child.isalive():
            break
    got = b"is Entering" in board.caller_log()
    d.terminate()
    return got


def test_door_starts_with_the_files_setup_wrote(tmp_path, setup_factory, door_factory):
    if not DOOR.exists():
        pytest.skip(f"{DOOR} is not built")
    board = Board(tmp_path)
    assert _door_gets_past_sysop_ctl(board, door_factory), "the door fails on files known to be good"
    (tmp_path / "door.cfg").unlink()
    (tmp_path / "sysop.ctl").unlink()

    s = setup_factory(tmp_path)
    # The caller log's name is line 2 joined to "nwork\\callers.log": the path needs its slash.
    s.door_cfg(["gap", str(board.bbs) + "/", "Test Board", "Sam Sysop", "0"])
    s.sysop_ctl(SYSOP_CTL_TYPED)
    assert s.wait_exit() == 0

    assert _door_gets_past_sysop_ctl(board, door_factory)
    assert board.caller_log().startswith(b"John Caller is Entering New User Tavrins Door..........\r\n")
