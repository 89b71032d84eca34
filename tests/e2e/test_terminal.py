"""What reaches the caller's line, the page prompt, and the three ends of a key wait."""
import pytest

from faultlib import terminfo_strings

E = "\x1b"


def _door(board, door_factory, **kwargs):
    faketime = kwargs.pop("faketime", None)
    board.door_sys(**kwargs)
    return door_factory(board, faketime=faketime)


def test_coloured_lines_reach_the_line_byte_for_byte(board, door_factory):
    door = _door(board, door_factory)
    door.wait_caller("Scanning for Viruses")
    door.caller.wait_raw(b"PASSED!\x1b[0;37;40m\r\n\x1b[0;1;31;40m", start=0)
    expected = (f"{E}[2J{E}[H{E}[0;1;32;40m\xfe {E}[0;32;40mChecking CRC Values....."
                f"{E}[0;1;31;40mPASSED!{E}[0;37;40m\r\n{E}[0;1;31;40m"
                f"{E}[0;1;32;40m\xfe {E}[0;32;40mScanning for Viruses....").encode("latin-1")
    assert bytes(door.caller.raw).startswith(expected)
    # A positioned menu entry: cursor, four colours, and the line end's reset and restore.
    door.caller.wait_raw(b"Quit Tavrins")
    entry = (f"{E}[16;20H{E}[0;34;40m[{E}[0;1;34;40m1{E}[0;34;40m]{E}[0;1;37;40m"
             f"New User Tavrin{E}[0;37;40m\r\n{E}[0;1;37;40m").encode()
    assert entry in bytes(door.caller.raw)
    assert door.caller.row(16)[19:35] == "[1]New User Tavr"


def test_a_plain_caller_gets_a_form_feed_and_no_sequences(board, door_factory):
    door = _door(board, door_factory, l20="NG")
    door.wait_caller("[!] Quit Back to BBS")
    raw = bytes(door.caller.raw)
    assert raw.startswith(b"\x0c\xfe Checking CRC Values.....PASSED!\r\n\xfe Scanning for Viruses....PASSED!\r\n")
    assert b"\x1b" not in raw


def test_page_prompt_stops_after_24_lines_and_is_erased(board, door_factory):
    (board.root / "help.txt").write_bytes(b"".join(b"help line %d\r\n" % n for n in range(1, 31)))
    door = _door(board, door_factory)
    door.wait_caller("Quit Tavrins")
    door.send("h")
    door.wait_caller("<S>top, <N>onstop, <ENTER> to continue")
    assert "help line 24" in door.caller.text() and "help line 25" not in door.caller.text()
    mark = len(door.caller.raw)
    door.send("x")  # ignored, no echo
    door.pump(0.3)
    assert bytes(door.caller.raw[mark:]) == b""
    door.send("\r")
    door.wait_caller("help line 30")
    after = bytes(door.caller.raw[mark:])
    assert after.startswith(b"\x08 \x08" * 38 + b"help line 25")
    assert after.count(b"<S>top") == 0  # no second prompt


@pytest.mark.parametrize("name,lines,faketime,message", [
    ("inactivity", {}, "+0 x30", "Keyboard input time has expired!"),
    ("time up", {"l19": "0"}, None, "Sorry, your time has expired!"),
])
def test_limits_end_the_call(board, door_factory, name, lines, faketime, message):
    door = _door(board, door_factory, faketime=faketime, **lines)
    door.wait_caller(message, timeout=30)
    assert door.wait_exit(timeout=20) == 0
    assert message in door.sysop.text() or message.encode() in bytes(door.caller.raw)


def test_carrier_loss_at_the_menu_ends_at_once(board, door_factory):
    door = _door(board, door_factory)
    door.wait_caller("Quit Tavrins")
    door.hang_up()
    door.wait_sysop("Loss of Carrier Detected!  Returning to BBS!", timeout=5)
    assert door.wait_exit(timeout=5) == 0
    assert b"exited" not in board.caller_log()  # no exit sequence after a lost carrier


@pytest.mark.parametrize("end", ["inactivity", "F9"])
def test_a_caller_holding_output_with_xoff_cannot_hold_the_end_of_the_call(board, door_factory,
                                                                          end):
    """A single Ctrl-S (or line noise that looks like one) and nothing after it: the idle limit
    and the sysop's F9 still end the call and free the node."""
    board.screens()
    door = _door(board, door_factory, faketime="+0 x30" if end == "inactivity" else None)
    door.wait_caller("Hit Space To Continue", timeout=15)
    door.send(b"\x13")
    door.pump(0.3)
    if end == "F9":
        door.key(terminfo_strings("kf9").get("kf9", b"\x1b[20~"))
    assert door.wait_exit(timeout=30) == 0
