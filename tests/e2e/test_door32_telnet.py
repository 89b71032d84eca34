"""Today's boards: a caller on a telnet socket the board hands over, a caller whose terminal
speaks UTF-8, and DOOR32.SYS with the socket's descriptor as its comm handle."""
import os
import time

import pytest

from doorlib import CRLF, Terminal, door_sys_lines, write_lines
from faultlib import F10
from netlib import (DO, DONT, ECHO, NAWS, SGA, TTYPE, WILL, WONT, HeadlessDoor, TelnetCaller,
                    command, door_with_telnet_caller, subnegotiation, telnet_pair)
from test_intake_flow import CLOCK, FORMS_HEADER, NEW_USER, NEW_USER_RECORD, crlf

PAUSE = "Hit Space To Continue"
NO_WRITE_BACK = "No DOOR.SYS beside DOOR32.SYS: the security level was not written back."


def test_new_user_call_through_telnet(board, door_factory):
    board.sysop_ctl(allowUpgrades="Y", runsTriBbs="Y")
    board.door_sys()
    board.screens()
    door = door_with_telnet_caller(board, door_factory, faketime=CLOCK)
    client = door.caller
    # What a client still answers to the board's own negotiation when the door starts.
    client.send(command(DO, ECHO) + command(DO, SGA) + command(WILL, NAWS)
                + subnegotiation(NAWS, b"\x00\x50\x00\x19"))
    door.wait_caller(PAUSE, timeout=15)
    client.type(" ")
    door.wait_caller("Quit Tavrins")

    client.type("1")
    for n, (label, _, text) in enumerate(NEW_USER):
        door.wait_caller(label)
        if n == 0:
            # Negotiation in the middle of the name, a subnegotiation cut in two pieces.
            client.send(b"Jo" + command(DO, TTYPE) + b"hn" + bytes([255, 250, 24, 0]))
            door.pump(0.2)
            client.send(b"ANSI" + bytes([255, 240]) + b" Caller\r\x00")
        elif n % 2:
            client.type(text + "\r", eol=b"\r\n")
        else:
            client.type(text + "\r")
    door.wait_caller("COMPLETED!", timeout=15)

    client.type("3")
    door.wait_caller("of each line!")
    # The caller's 0xFF goes out as IAC IAC; the Backspace key sends DEL, which edits.
    client.type(b"Price: 5\xff eacx\x7fh\r")
    door.wait_caller("each")
    client.type("\r")
    door.wait_caller("Saving Comment to Sysop!!!!!")
    door.wait_caller("Quit Tavrins")
    client.type("!")
    door.wait_caller(PAUSE)
    client.type(" ")
    assert door.wait_exit() == 0

    assert board.file("forms.dat") == crlf(FORMS_HEADER + NEW_USER_RECORD)
    assert b"\r\nPrice: 5\xff each\r\n" in board.file("comment.txt")
    assert (board.bbs / "DOOR.SYS").read_bytes() == crlf(door_sys_lines(l15=20))
    # The echo of the 0xFF was doubled on the wire; the screen shows the one byte.
    assert b"Price: 5\xff\xff eacx\x08 \x08h" in client.wire
    # Each request answered once: agreed where the door can, refused elsewhere.
    assert sorted(client.heard) == sorted([(WILL, ECHO), (WILL, SGA), (DONT, NAWS), (WONT, TTYPE)])


def _run_to_login_screen(door):
    door.wait_caller(PAUSE, timeout=15)
    door.pump(0.3)
    return door.caller.text()


def test_utf8_caller_sees_the_glyphs(board, door_factory):
    board.sysop_ctl(allowComments="Y")
    board.door_sys()
    board.screens()
    # The same screen for a code page 437 caller on a BBS terminal, as the reference.
    cp437 = door_factory(board)
    reference = _run_to_login_screen(cp437)
    cp437.close()

    door = door_factory(board, env={"TAVRIN_CHARSET": "UTF-8"})
    # A modern UTF-8 terminal: no help with ESC[2J or form feeds.
    door.caller = Terminal(door.caller_master, "utf-8")
    screen = _run_to_login_screen(door)
    assert "▄" * 20 in screen
    assert screen == reference
    bytes(door.caller.raw).decode("utf-8")  # every byte on the line is UTF-8
    assert b"\xdc" not in bytes(door.caller.raw)

    door.send(" ")
    door.wait_caller("Quit Tavrins")
    door.send("3")
    door.wait_caller("of each line!")
    door.send("Café ½ €5\r".encode("utf-8"))  # no euro sign in code page 437
    door.wait_caller("Café ½ 5")
    door.send("\r")
    door.wait_caller("Saving Comment to Sysop!!!!!")
    door.wait_caller("Quit Tavrins")
    door.send("!")
    door.wait_caller(PAUSE)
    door.send(" ")
    assert door.wait_exit() == 0
    # Files stay code page 437.
    assert b"\r\nCaf\x82 \xab 5\r\n" in board.file("comment.txt")


def test_utf8_plain_caller_gets_form_feeds_like_any_plain_caller(board, door_factory):
    board.door_sys(l20="NG")
    board.screens()
    cp437 = door_factory(board)
    _run_to_login_screen(cp437)
    feeds = bytes(cp437.caller.raw).count(b"\x0c")
    assert feeds > 0  # a plain caller's clear screen
    cp437.close()

    door = door_factory(board, env={"TAVRIN_CHARSET": "utf8"})
    door.caller = Terminal(door.caller_master, "utf-8")
    screen = _run_to_login_screen(door)
    assert "Welcome to New User Tavrins" in screen
    raw = bytes(door.caller.raw)
    raw.decode("utf-8")
    # Every clear screen is the form feed a plain caller gets in code page 437.
    assert raw.count(b"\x0c") == feeds
    assert door.terminate() == 0


def door32_lines(comm_type, handle, level="10", minutes="45", emulation="1"):
    return [str(comm_type), str(handle), "38400", "Test BBS 1.0", "7", "John Caller", "Johnny",
            level, minutes, emulation, "1"]


def test_door32_call_with_its_socket_handle(board):
    board.door_cfg(kind="DOOR32")
    board.sysop_ctl(allowUpgrades="Y", runsTriBbs="Y")
    board.screens()
    board.door_sys(l19="99")
    caller_fd, door_fd = telnet_pair()
    # LF line ends and trailing blanks, as some boards write them.
    (board.bbs / "DOOR32.SYS").write_bytes(
        b"".join(line.encode() + b" \n" for line in door32_lines(2, door_fd)))
    door = HeadlessDoor(board, door_fd)
    os.close(door_fd)
    client = TelnetCaller(caller_fd)
    try:
        client.wait_for(PAUSE, timeout=15)
        client.type(" ")
        client.wait_for("Quit Tavrins")
        client.type("!")
        client.wait_for(PAUSE)
        client.type(" ")
        assert door.wait_exit() == 0
    finally:
        door.close()
        os.close(caller_fd)
    # The minutes of DOOR32.SYS reach the DOOR.SYS that lies beside it.
    assert (board.bbs / "DOOR.SYS").read_bytes() == crlf(door_sys_lines(l19="45"))
    assert NO_WRITE_BACK.encode() not in door.stderr


def test_door32_serial_handle_is_a_terminal_the_door_makes_raw(board):
    """Comm type 1: the board hands over a serial line (here a pseudo-terminal's slave, cooked
    as the board left it) with no telnet framing; keys must arrive one at a time."""
    board.door_cfg(kind="DOOR32")
    board.sysop_ctl(allowUpgrades="Y", runsTriBbs="Y")
    board.screens()
    board.door_sys(l19="99")
    master_fd, line_fd = os.openpty()
    os.set_inheritable(line_fd, True)
    write_lines(board.bbs / "DOOR32.SYS", door32_lines(1, line_fd, minutes="30"))
    door = HeadlessDoor(board, line_fd)
    os.close(line_fd)
    caller = Terminal(master_fd, "cp437", bbs=True)
    try:
        caller.wait_for(PAUSE, timeout=15)
        os.write(master_fd, b" ")
        caller.wait_for("Quit Tavrins")
        os.write(master_fd, b"!")
        caller.wait_for(PAUSE)
        os.write(master_fd, b" ")
        assert door.wait_exit() == 0
    finally:
        door.close()
        os.close(master_fd)
    assert (board.bbs / "DOOR.SYS").read_bytes() == crlf(door_sys_lines(l19="30"))


def test_door32_without_door_sys_says_no_level_was_written_back(board):
    board.door_cfg(kind="DOOR32")
    board.sysop_ctl(allowUpgrades="Y", runsTriBbs="Y")
    caller_fd, door_fd = telnet_pair()
    write_lines(board.bbs / "door32.sys", door32_lines(2, door_fd, emulation="0"))
    door = HeadlessDoor(board, door_fd)
    os.close(door_fd)
    client = TelnetCaller(caller_fd)
    try:
        client.wait_for("[!] Quit Back to BBS", timeout=15)
        client.type("!")  # no goodbye screen on this board: the door ends at once
        assert door.wait_exit() == 0
    finally:
        door.close()
        os.close(caller_fd)
    assert door.stderr.decode().count(NO_WRITE_BACK) == 1
    assert b"No DOOR.SYS beside DOOR32.SYS: security level not written back.\r\n" in board.caller_log()
    assert not (board.bbs / "DOOR.SYS").exists()


@pytest.mark.parametrize("handle", ["-1", "250", "4294967296"])
def test_door32_handle_that_is_no_open_descriptor(board, handle):
    board.door_cfg(kind="DOOR32")
    write_lines(board.bbs / "DOOR32.SYS", door32_lines(2, handle))
    door = HeadlessDoor(board, 0)
    assert door.wait_exit() == 0
    message = door.stderr.decode()
    assert f"■ ERROR: Unable to open DOOR32.SYS comm handle {handle}: " in message


@pytest.mark.parametrize("answers", [True, False], ids=["terminal answers", "no answer"])
def test_chat_with_a_plain_caller_through_telnet(board, door_factory, answers):
    """The sysop's F10 for a caller the drop file calls plain: the door asks the caller's
    terminal for its cursor through the telnet layer; an answer gets the split screen, silence
    the line mode."""
    board.door_sys(l20="NG")
    board.screens()
    door = door_with_telnet_caller(board, door_factory)
    client = door.caller
    door.wait_caller(PAUSE, timeout=15)
    client.type(" ")
    door.wait_caller("[!] Quit Back to BBS")
    door.wait_sysop("[!] Quit Back to BBS")
    door.pump(0.3)
    asked_from = len(client.wire)
    door.key(F10)
    end = time.monotonic() + 5
    while b"\x1b[6n" not in bytes(client.wire[asked_from:]):
        assert time.monotonic() < end, "the door did not ask for the cursor position"
        door.pump(0.05)
    if answers:
        client.send(b"\x1b[5;1R")
        door.wait_caller("[ Chat Mode ]", timeout=10)
        door.wait_sysop("[ Chat Mode ]")
    else:
        door.wait_caller("Chat mode entered..........", timeout=10)
    client.type("hello sysop")
    door.wait_sysop("hello sysop")
    door.key(b"good day")
    door.wait_caller("good day")
    door.key(b"\x1b")
    if not answers:
        door.wait_caller("Chat mode ended..........")
    door.wait_caller("[!] Quit Back to BBS", timeout=10)
    client.type("!")
    door.wait_caller(PAUSE)
    client.type(" ")
    assert door.wait_exit() == 0
