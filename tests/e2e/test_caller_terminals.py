"""Calls as today's terminals make them: a caller's screen rendered like xterm (no home on ESC[2J,
a form feed taken as a line feed), Backspace sent as DEL, Enter sent as CR NUL, and the caller's
character set found by TAVRIN_CHARSET=auto."""
import os
import time

import pytest

from doorlib import CRLF, Terminal
from test_intake_flow import (CLOCK, ENTER, EXIT, FORM_1, FORMS_HEADER, NEW_USER, NEW_USER_RECORD,
                              PAUSE, WENT, at, crlf, door_sys_bytes, pause_and_go_on, wait_menu)

GATES = dict(useDisclaimer="Y", newUserPassword="Secret", compareWithDropFile="Y",
             allowUpgrades="Y", runsTriBbs="Y")
CPR = b"\x1b[6n"
COMMENT = "User has entered a comment.  Please check VORK for your mail!"


class AnsweringTerminal(Terminal):
    """A caller's terminal that answers the cursor position request as a terminal of its kind
    would: column 2 after the probe's two UTF-8 bytes on a UTF-8 terminal, 3 on one of a byte a
    glyph; reply None never answers. The probe is answered once."""

    def __init__(self, fd, encoding, reply, split=False, before=b""):
        super().__init__(fd, encoding, bbs=encoding == "cp437", homes=False)
        self.reply = reply
        self.split = split
        self.before = before
        self.asked_at = None

    def receive(self, data):
        super().receive(data)
        if self.asked_at is None and CPR in bytes(self.raw):
            self.asked_at = time.monotonic()
            if self.before:
                os.write(self.fd, self.before)
            if self.reply is None:
                return
            if self.split:
                for b in self.reply:
                    os.write(self.fd, bytes([b]))
                    time.sleep(0.03)
            else:
                os.write(self.fd, self.reply)


def start(board, door_factory, env=None, sysop=None, **door_sys):
    board.sysop_ctl(**(GATES if sysop is None else sysop))
    board.door_sys(**door_sys)
    board.screens()
    return door_factory(board, faketime=CLOCK, env=env)


def typical_ansi_call(door, enter="\r", typed_ahead=False):
    """The typical call of an ANSI caller, every screen checked where it lands."""
    if not typed_ahead:
        door.wait_caller("Do you agree to the disclaimer? Y/N:")
        door.send("Y")
        door.wait_caller("Please Enter the New User Password:")
        at(door, 18, 11, "Please Enter the New User Password:")
        door.send("Secret" + enter)
    pause_and_go_on(door)
    wait_menu(door)
    labels = ["New User Tavrin", "Visiting Sysop Tavrin", "Comment to Sysop",
              "View Completed Forms", "Read Waiting Mail", "Online Help!", "Quit Tavrins"]
    for row, (key, label) in enumerate(zip("123VRH!", labels), start=16):
        at(door, 20, row, f"[{key}]{label}")
    door.send("1")
    for label, _, text in NEW_USER:
        door.wait_caller(label)
        at(door, 8, 8, label)
        door.send(text + enter)
    door.wait_caller("COMPLETED!", timeout=15)
    door.pump(0.3)
    at(door, 46, 16, "COMPLETED!")
    door.send("!")
    door.wait_caller("Thank you for calling!")
    pause_and_go_on(door)
    assert door.wait_exit() == 0


def check_call_files(board, log=(ENTER, FORM_1, WENT, EXIT)):
    assert board.file("forms.dat") == crlf(FORMS_HEADER + NEW_USER_RECORD)
    assert board.caller_log() == crlf(list(log))
    assert (board.bbs / "DOOR.SYS").read_bytes() == door_sys_bytes(l15=20)


def test_ansi_call_lands_where_a_bbs_terminal_puts_it_on_an_xterm(board, door_factory):
    door = start(board, door_factory)
    door.caller = Terminal(door.caller_master, "cp437", bbs=True, homes=False)
    typical_ansi_call(door)
    check_call_files(board)
    raw = bytes(door.caller.raw)
    # Every clear homes; no form feed reaches an ANSI caller.
    assert raw.count(b"\x1b[2J") == raw.count(b"\x1b[2J\x1b[H") > 3
    assert b"\x0c" not in raw


def test_plain_caller_screens_still_begin_with_a_form_feed(board, door_factory):
    door = start(board, door_factory, sysop={}, l20="NG")
    door.caller = Terminal(door.caller_master, "cp437", bbs=True, homes=False)
    door.wait_caller("Hit Space To Continue")
    door.send(" ")
    door.wait_caller("[!] Quit Back to BBS")
    raw = bytes(door.caller.raw)
    assert raw.startswith(b"\x0c\xfe Checking CRC Values")
    assert raw.count(b"\x0c") >= 2
    # The door homes no clear for a terminal without ANSI.
    assert b"\x1b[2J\x1b[H" not in raw
    assert door.terminate() == 0


def test_enter_as_cr_nul_and_backspace_as_del(board, door_factory):
    # Debian's telnet in line mode, passed on raw by a board's pump: CR NUL for Enter, DEL for
    # Backspace, on a plain line.
    door = start(board, door_factory)
    door.caller = Terminal(door.caller_master, "cp437", bbs=True, homes=False)
    door.wait_caller("Do you agree to the disclaimer? Y/N:")
    door.send("Y")
    door.wait_caller("Please Enter the New User Password:")
    door.send(b"Secrex\x7f\x7fet\r\0")
    pause_and_go_on(door)
    wait_menu(door)
    door.send("1")
    for label, _, text in NEW_USER:
        door.wait_caller(label)
        door.send(text.encode("cp437") + b"\r\0")
    door.wait_caller("COMPLETED!", timeout=15)
    door.send("3")
    door.wait_caller("of each line!")
    door.send(b"Thanks for" + b"\x7f" * 8 + b"e board\r\0")
    door.wait_caller("he board")
    door.send(b"Helo\x7f\x7flp!\r\0")
    door.wait_caller("Help!")
    door.send(b"\r\0")  # an empty line ends the comment
    door.wait_caller("Saving Comment to Sysop!!!!!")
    door.wait_caller("Quit Tavrins")
    door.send("!")
    door.wait_caller("Thank you for calling!")
    pause_and_go_on(door)
    assert door.wait_exit() == 0
    check_call_files(board, (ENTER, FORM_1, COMMENT, WENT, EXIT))
    comment = board.file("comment.txt").split(CRLF)
    assert comment[4:] == [b"The board", b"Help!", b"", b"\xc4" * 63, b""]


@pytest.mark.parametrize("kind", ["utf-8", "cp437", "silent", "utf-8 split", "cp437 split"])
def test_auto_charset_then_a_typical_call(board, door_factory, kind):
    encoding = kind.split()[0] if kind != "silent" else "cp437"
    reply = {"utf-8": b"\x1b[1;2R", "cp437": b"\x1b[1;3R", "silent": None}[kind.split()[0]]
    door = start(board, door_factory, env={"TAVRIN_CHARSET": "auto"})
    door.caller = AnsweringTerminal(door.caller_master, encoding, reply, split="split" in kind)
    door.wait_caller("Checking CRC Values", timeout=15)
    assert door.caller.asked_at is not None
    raw = bytes(door.caller.raw)
    # The probe comes before the first screen and is erased.
    probe = b"\r\xc3\xa9\x1b[6n\r      \r"
    assert raw.startswith(probe)
    if encoding == "utf-8":
        raw[len(probe):].decode("utf-8")
        assert b"\xfe" not in raw and "■".encode() in raw
    else:
        assert b"\xfe \x1b[0;32;40mChecking CRC" in raw
    # Nothing of the probe is left on the screen.
    assert door.caller.row(1).startswith("■ Checking CRC Values")
    typical_ansi_call(door)
    check_call_files(board)
    # The sysop's screen shows no trace of the probe.
    assert "6n" not in door.sysop.text()


def test_auto_keeps_what_the_caller_typed_during_the_probe(board, door_factory):
    door = start(board, door_factory, env={"TAVRIN_CHARSET": "auto"})
    # The caller answers the disclaimer and types the password before the terminal answers.
    door.caller = AnsweringTerminal(door.caller_master, "utf-8", b"\x1b[3;2R", before=b"YSecret\r")
    typical_ansi_call(door, typed_ahead=True)
    check_call_files(board)


def test_auto_reply_that_comes_late_is_no_typing(board, door_factory):
    door = start(board, door_factory, env={"TAVRIN_CHARSET": "auto"},
                 sysop=dict(useDisclaimer="Y", newUserPassword="Secret"))
    door.caller = AnsweringTerminal(door.caller_master, "cp437", None)
    door.wait_caller("Do you agree to the disclaimer? Y/N:", timeout=15)
    door.send(b"\x1b[1;2R")  # the report, long after the door stopped waiting for it
    door.send("Y")
    door.wait_caller("Please Enter the New User Password:")
    door.send(b"Sec\x1b[12;")
    time.sleep(0.1)
    door.send(b"3Rret\r")
    pause_and_go_on(door)
    wait_menu(door)
    door.send("!")
    door.wait_caller("Thank you for calling!")
    pause_and_go_on(door)
    assert door.wait_exit() == 0
    assert b"\xfe" in bytes(door.caller.raw)  # still code page 437
