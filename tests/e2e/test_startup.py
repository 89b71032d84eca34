"""Start-up from the command line: the failures and their messages, the local logon, the layout."""
import os
import re
import signal
import struct

import pytest

from doorlib import Board, door_sys_lines, run_headless, write_lines

SQ = "\u25a0"  # the 0xFE square as the local screen's copy on standard error shows it


def _dorinfo(board, **lines):
    base = {4: "COM1", 5: "2400 BAUD,N,8,1", 7: "JOHN", 8: "DOE", 10: "1", 11: "10", 12: "30"}
    base.update({int(k[1:]): v for k, v in lines.items()})
    write_lines(board.bbs / "DORINFO1.DEF", [base.get(n, "") for n in range(1, 13)])


CASES = [
    # (name, setup, args, expected message)
    ("no parameter", lambda b: None, [], f"{SQ} ERROR: Config file name not specified on command line!"),
    ("config missing", lambda b: None, ["nope.cfg"], f"{SQ} ERROR: Unable to open file 'nope.cfg'!"),
    ("bad rate line", lambda b: b.door_cfg(locked="19,200"), ["door.cfg"],
     f"{SQ} Error in configuration file 'door.cfg'!"),
    ("keyword with a blank", lambda b: b.door_cfg(kind="GAP "), ["door.cfg"],
     f"{SQ} Error in configuration--invalid BBS type 'GAP '!"),
    ("no DOOR.SYS", lambda b: None, ["door.cfg"], "{bbs}/DOOR.SYS not found!"),
    ("DOOR.SYS line 4 not a number", lambda b: b.door_sys(l4="A"), ["door.cfg"],
     f"{SQ} ERROR: Could not read from file: {{bbs}}/DOOR.SYS"),
    ("IRQ 16 after the drop file", lambda b: b.door_sys(), ["door.cfg", "16"],
     f"{SQ} ERROR: Invalid Nonstandard IRQ!"),
    ("IRQ -1", lambda b: b.door_sys(), ["door.cfg", "-1"], f"{SQ} ERROR: Invalid Nonstandard IRQ!"),
    ("IRQ checked only after the drop file", lambda b: None, ["door.cfg", "99"], "{bbs}/DOOR.SYS not found!"),
    ("DORINFO1.DEF rate with a comma", lambda b: (b.door_cfg(kind="rbbs"), _dorinfo(b, l5="2400,N,8,1")),
     ["door.cfg"], f"{SQ} ERROR reading from file: {{bbs}}/DORINFO1.DEF"),
    ("CHAIN.TXT missing", lambda b: b.door_cfg(kind="WWIV"), ["door.cfg"], "{bbs}/CHAIN.TXT not found!"),
]


@pytest.mark.parametrize("name,setup,args,message", CASES, ids=[c[0] for c in CASES])
def test_startup_failures_end_with_code_0_and_a_message(board, name, setup, args, message):
    setup(board)
    code, out, err = run_headless(board, args)
    assert code == 0
    expected = message.format(bbs=str(board.bbs))
    text = err.decode("utf-8")
    assert expected in text, text
    assert "\a" not in text
    assert out == b""  # nothing on standard output


def test_remote_caller_on_a_port_that_cannot_be_opened(board):
    board.door_sys(l1="COM1", l2="2400")
    code, _, err = run_headless(board, ["door.cfg"], env={"TAVRIN_COM1": "/nonexistent/ttyS0"})
    assert code == 0
    text = err.decode("utf-8")
    assert text.startswith(f"{SQ} ") and "COM1" in text and "/nonexistent/ttyS0" in text, text


def test_run_time_failure_stop_names_the_error_number(board):
    board.door_sys(l1="COM0", l2="0")
    (board.root / "sysop.ctl").unlink()
    code, _, err = run_headless(board, ["door.cfg"])
    assert code == 2
    # Named with the directory the door was started in, so the sysop sees where it looked.
    shown = os.path.join(os.path.realpath(board.root), "sysop.ctl")
    assert f"Runtime error 2: {shown}" in err.decode("utf-8")


def test_local_logon_lays_out_the_screen_and_ends_through_the_exit_handler(board, door_factory):
    board.door_cfg(kind="not read at all", locked="38400")
    door = door_factory(board, args=["door.cfg", "/l"], caller=False)
    door.wait_sysop("Local Logon")
    door.wait_sysop("Please enter your name: ")
    door.key("\r")  # an empty name is asked for again
    door.pump(0.3)
    assert door.sysop.text().count("Please enter your name:") == 2
    door.key("Sam Local\r")
    door.wait_sysop("(LOCAL)")
    door.wait_sysop("Time Left : 60")
    assert "Sam Local" in door.sysop.row(24)
    assert "locked" not in door.sysop.text()  # no locked-rate message for a local logon
    # Rows 24 and 25 are black on light grey, the door window light grey on black.
    status = door.sysop.cell(1, 25)
    body = door.sysop.cell(40, 12)
    assert status.bg != body.bg and status.bg != "default", (status, body)
    assert door.terminate() == 0


@pytest.mark.parametrize("signo", [signal.SIGTERM, signal.SIGHUP])
def test_signals_at_the_name_prompt_end_the_door_in_order(board, door_factory, signo):
    door = door_factory(board, args=["door.cfg", "/L"], caller=False)
    door.wait_sysop("Please enter your name: ")
    door.child.kill(signo)
    assert door.wait_exit() == 0
    # The exit handler ran: the terminal was handed back (ncurses leaves its alternate screen).
    assert b"\x1b[?1049l" in bytes(door.sysop.raw)


def _text_drop_file(count, lines):
    return b"".join(lines.get(n, "junk%d" % n).encode() + b"\r\n" for n in range(1, count + 1))


def _pcboard_files():
    record = bytearray(b"#" * 128)
    record[11:12] = b"Y"
    record[18:23] = b" 2400"
    record[23:25] = struct.pack("<h", 2)
    record[84:109] = b"  PAT PCB".ljust(25)
    record[109:111] = struct.pack("<h", 33)
    record[125:126] = b"1"
    users = bytearray(b"#" * 800)
    users[400 + 61:400 + 74] = b" 555-0100".ljust(13)
    users[400 + 107] = 77
    return {"PCBOARD.SYS": bytes(record), "USERS": bytes(users)}


# door.cfg keyword, the drop files (names in another case than the door asks for, where text),
# and what the status line must then show: name, level, rate, minutes left.
OTHER_FORMATS = [
    ("WC", lambda: {"callinfo.bbs": _text_drop_file(35, {
        1: "JOHN DOE", 2: "3", 4: "25", 5: "45", 6: "COLOR", 17: "303-555-0100", 29: "COM2",
        35: "1"})}, ("JOHN DOE", 25, "(9600)", 45)),
    ("SF", lambda: {"SfDoors.Dat": _text_drop_file(24, {
        2: "JANE ROE", 5: "14400", 6: "3", 7: "50", 10: "TRUE", 11: "30", 24: "0"})},
     ("JANE ROE", 30, "(14400)", 50)),
    ("TRIBBS", lambda: {"tribbs.sys": _text_drop_file(19, {
        2: "SAM POE", 4: "40", 6: "Y", 7: "70", 11: "5", 12: "4", 13: "38400", 19: "SPOE"})},
     ("SAM POE", 40, "(38400)", 70)),
    ("PCB", _pcboard_files, ("PAT PCB", 77, "(2400)", 33)),
]


@pytest.mark.parametrize("keyword, files, shown", OTHER_FORMATS, ids=[f[0] for f in OTHER_FORMATS])
def test_other_drop_file_formats_fill_the_caller(board, door_factory, keyword, files, shown):
    name, level, rate, minutes = shown
    board.door_cfg(kind=keyword.lower())
    for file_name, data in files().items():
        (board.bbs / file_name).write_bytes(data)
    board.screens()
    door = door_factory(board)
    door.wait_caller("Hit Space To Continue", timeout=15)
    door.pump(0.3)
    assert name in door.sysop.row(24), door.sysop.row(24)
    assert f"Security Level: {level} " in door.sysop.row(25), door.sysop.row(25)
    assert rate in door.sysop.row(25)
    assert re.search(rf"Time Left : +{minutes}\b", door.sysop.row(25)), door.sysop.row(25)
    assert door.terminate() == 0


def test_sighup_ends_a_local_caller_whose_port_opened(board, door_factory):
    """Rate 0 is a local caller even where the drop file's port opens: there is no carrier to
    lose, so a hang-up signal ends the door at once instead of leaving it at the prompt."""
    board.door_sys(l1="COM1", l2="0")
    board.screens()
    master, slave = os.openpty()
    try:
        door = door_factory(board, caller=False, env={"TAVRIN_COM1": os.ttyname(slave)})
        door.wait_sysop("Hit Space To Continue", timeout=15)
        assert "(LOCAL)" in door.sysop.row(25)
        door.child.kill(signal.SIGHUP)
        assert door.wait_exit(timeout=10) == 0
    finally:
        os.close(slave)
        os.close(master)


def test_a_remote_caller_on_a_port_this_machine_lacks_is_served_locally_and_told(board, door_factory):
    board.door_sys(l1="COM5", l2="2400")
    board.screens()
    door = door_factory(board, caller=False)
    notice = "No line for COM5 on this system; the call is served locally."
    door.wait_sysop(notice)
    # Shown on the laid-out screen, and for long enough to be read.
    assert "(LOCAL)" in door.sysop.row(25)
    door.pump(1.0)
    assert notice in door.sysop.text()
    door.wait_sysop("Hit Space To Continue")
    assert door.terminate() == 0


@pytest.mark.parametrize("port, rate, shown", [
    ("COM0", "19200", "(19200)"),  # the drop file's rate, though port 0 would make it local
    ("COM0", "0", "(38400)"),
    ("COM0", "fast", "(38400)"),   # not a number, and not read as one: no failure either
    ("COM2", "9600", "(9600)"),
])
def test_a_caller_handed_over_on_a_line_is_remote_at_the_drop_files_rate(board, door_factory,
                                                                           port, rate, shown):
    board.door_sys(l1=port, l2=rate)
    board.screens()
    door = door_factory(board)
    door.wait_caller("Hit Space To Continue")
    assert shown in door.sysop.row(25)
    assert door.terminate() == 0


def test_a_local_screen_that_cannot_be_set_up_is_reported_beside_a_caller_on_stdio(board):
    import socket
    import subprocess
    from doorlib import DOOR, _environment, assert_no_sanitizer_report
    board.door_sys()
    ours, theirs = socket.socketpair()
    p = subprocess.Popen([str(DOOR), "door.cfg"], cwd=str(board.root), stdin=theirs, stdout=theirs,
                         stderr=subprocess.PIPE,
                         env=_environment({"TAVRIN_LINE": "stdio", "TAVRIN_CONSOLE": "/nonexistent/tty"}))
    theirs.close()
    ours.settimeout(10)
    assert ours.recv(1)  # the door is talking to the caller
    ours.close()  # the caller hangs up
    _, err = p.communicate(timeout=20)
    assert_no_sanitizer_report(err, "the door (stderr)")
    assert b"tavrin: no local screen (" in err and b"/nonexistent/tty" in err, err
