"""A caller who sends anything at all: random bytes of every value and the escape sequences that
attack a terminal (title and clipboard OSC, reset, DCS, APC, C1 controls, window operations,
CSI with huge numbers) at the menu, in a form field and in a comment. The door must go on
answering as usual, keep exactly what line input keeps, and let none of it through to the sysop's
terminal other than as glyphs drawn by its own terminal layer."""
import os
import random

import pytest

from doorlib import CRLF
from faultlib import (assert_sysop_stream_clean, flood, fresh_caller_screen, line_input,
                      mixed_flood, sysop_stream_faults)

FLOOD_BYTES = 100_000
# Every key at the menu redraws the whole menu (about 2 KB and 90 colour changes to an ANSI
# caller), so the menu gets a part of the flood to stay well inside a minute; line input takes
# the whole of it. TAVRIN_FULL_FLOOD=1 gives the menu the whole flood too (a run of minutes).
FULL_FLOOD = os.environ.get("TAVRIN_FULL_FLOOD") == "1"
ANSI_MENU_FLOOD_BYTES = FLOOD_BYTES if FULL_FLOOD else 4_000
PLAIN_MENU_FLOOD_BYTES = FLOOD_BYTES if FULL_FLOOD else 20_000
MENU_FLOOD_SECONDS = 600 if FULL_FLOOD else 60
SEED = 0x7A57
MENU_KEYS = b"123HhVvRr!"
ENTER = b"John Caller is Entering New User Tavrins Door.........."
EXIT = b"Caller Has exited New User Tavrins   by: Osprell"


def at_menu(board, door_factory, face):
    # A locked rate of 115200 keeps the door from pacing its output to a 2400 bps modem.
    board.door_cfg(locked="115200")
    board.door_sys(l20=face)
    board.screens()
    door = door_factory(board)
    door.wait_caller("Hit Space To Continue", timeout=15)
    door.send(" ")
    door.wait_caller(MENU_END[face])
    door.pump(0.3)
    return door


MENU_END = {"GR": "Quit Tavrins", "NG": "[!] Quit Back to BBS"}


def quit_door(door):
    door.send("!")
    door.wait_caller("Thank you for calling!")
    door.send(" ")
    assert door.wait_exit() == 0


def back_to_menu_and_quit(door, face):
    fresh_caller_screen(door)
    door.wait_caller(MENU_END[face], timeout=20)
    quit_door(door)


def flood_at_menu(door, board, data, face):
    flood(door, data, timeout=MENU_FLOOD_SECONDS)
    # Every byte only redrew the menu: help still answers and nothing was chosen.
    fresh_caller_screen(door)
    door.send("h")
    door.wait_caller("New User Tavrins  Online Help System v1.0", timeout=20)
    door.wait_caller("Hit Space To Continue")
    door.send(" ")
    back_to_menu_and_quit(door, face)
    assert board.caller_log() == ENTER + CRLF + EXIT + CRLF


def flood_in_form_field(door, board, data, face):
    door.send("1")
    door.wait_caller("Name:")
    flood(door, data)
    fresh_caller_screen(door)
    door.send("\r")
    for label, text in [("Alias:", "Johnny"), ("Address:", "1 Elm"), ("City:", "Town"),
                        ("State:", "IL"), ("ZipCode:", "62701"), ("Voice Phone:", "555"),
                        ("Data Phone:", "556"), ("BirthDate:", "01/01/70"),
                        ("Marital Status", "Single"), ("Your Sex", "M"),
                        ("Where di you hear", "Friend"), ("What did you call", "Files")]:
        door.wait_caller(label, timeout=20)
        door.send(text + "\r")
    door.wait_caller("COMPLETED!", timeout=20)
    quit_door(door)
    name = line_input(data, max_length=21)
    assert b"\r\nName: " + name + CRLF + b"Alias: Johnny\r\n" in board.file("forms.dat")


def flood_in_comment(door, board, data, face):
    door.send("3")
    door.wait_caller("├───┼")
    flood(door, data)
    fresh_caller_screen(door)
    # Control bytes and a C1 byte typed now are drawn as the PC's glyphs on the sysop's screen.
    tail = b"\x01\x0e\x9b"
    door.send(tail)
    door.wait_sysop("☺♫¢", timeout=10)
    data += tail
    door.send("\r\r")
    door.wait_caller("Saving Comment to Sysop!!!!!", timeout=20)
    back_to_menu_and_quit(door, face)
    comment = board.file("comment.txt")
    lines = comment.split(CRLF)
    assert lines[0] == b"To: Sysop" and lines[3] == b"=" * 62
    assert comment.endswith(CRLF + line_input(data) + CRLF + CRLF + b"\xc4" * 63 + CRLF)


# (where, menu face, bytes kept out of the flood because they would leave that prompt, size,
# driver)
CASES = [
    ("ANSI menu", "GR", MENU_KEYS, ANSI_MENU_FLOOD_BYTES, flood_at_menu),
    ("plain menu", "NG", MENU_KEYS, PLAIN_MENU_FLOOD_BYTES, flood_at_menu),
    ("form field", "GR", b"\r", FLOOD_BYTES, flood_in_form_field),
    ("comment", "GR", b"\r", FLOOD_BYTES, flood_in_comment),
]


@pytest.mark.parametrize("where, face, exclude, size, drive", CASES, ids=[c[0] for c in CASES])
def test_hostile_bytes_leave_the_door_working_and_the_sysop_terminal_clean(
        board, door_factory, where, face, exclude, size, drive):
    rng = random.Random(f"{SEED}-{where}")
    data = mixed_flood(rng, size, exclude)
    assert set(range(256)) - set(data) == set(exclude)
    door = at_menu(board, door_factory, face)
    drive(door, board, data, face)
    assert_sysop_stream_clean(door)


def test_the_check_sees_what_a_leaking_door_would_pass_on():
    """The stream check itself: each of these, passed through raw, is reported."""
    leaks = [b"\x1b]0;title\x07", b"\x1b]52;c;eA==\x07", b"\x1bc", b"\x1bPq\x1b\\", b"\x1b_x\x1b\\",
             "\u009b".encode(), b"\x1b[21t", b"\x1b[6n", b"\x1b[99999999A", b"\x01", b"\x9b"]
    clean = b"\x1b[?1049h\x1b[22;0;0t\x1b[1;1H\x1b[0;1;37m\xe2\x98\xba\x1b[K\r\n"
    assert sysop_stream_faults(clean) == []
    for leak in leaks:
        assert sysop_stream_faults(clean + leak + clean), leak
