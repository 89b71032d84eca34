"""Drop files byte for byte as the boards of today write them, one row per board and format, each
run through the door's start-up: what the status line shows (name, level, time left, the rate or
"(LOCAL)"), whether the caller on the drop file's port gets the door's output, ANSI or plain (the
disclaimer screen chosen), and the caller's name exactly as the door holds it (the refusal line in
forms.dat)."""
import os
import re
import struct

import pytest

from doorlib import Terminal

LF, CRLF = b"\n", b"\r\n"


def text(lines, end=CRLF, ends=None):
    """lines[0] is line 1; ends, where given, maps a line number to the end that board writes
    after it (boards that mix line ends)."""
    out = b""
    for n, line in enumerate(lines, start=1):
        data = line.encode("utf-8") if isinstance(line, str) else line
        out += data + (ends or {}).get(n, end)
    return out


# Synchronet 3.22 (xtrn_sec.cpp), a native door: LF line ends. Telnet caller on node 1, alias
# "Carl Caller", real name "Carl Caller", handle "Carl", level 50, 2700 seconds left; every node
# is COM1 and the DTE rate is 38400.
def sbbs_door_sys():
    return text(["COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "Carl Caller",
                 "Springfield, IL", "555-123-4567", "555-123-4567", "SECRET", "50", "12",
                 "12/30/26", "2700", "45", "GR", "24", "N", "", "0", "01/01/70", "1", "90", "0",
                 "0", "0", "10", "01/01/80", "/sbbs/node1/", "/sbbs/data/", "Sysop Sam", "Carl",
                 "00:00", "Y", "N", "Y", "7", "0", "12/30/26", "04:20", "03:10", "999", "0", "0",
                 "0", "", "0", "0"], LF)


def sbbs_chain_txt():
    # The first six lines upper-cased by the board.
    return text(["1", "CARL CALLER", "CARL CALLER", "", "46", "M", "1048576", "12/30/26", "80",
                 "24", "50", "0", "0", "1", "1", "2700", "/sbbs/node1/", "/sbbs/data/",
                 "node.log", "38400", "1", "Synchronet Test", "Sysop Sam", "15600", "120", "0",
                 "0", "0", "0", "8N1"], LF)


def sbbs_dorinfo_def():
    # Both halves upper-cased.
    return text(["SYNCHRONET TEST", "SYSOP", "SAM", "COM1", "38400 BAUD,N,8,1", "0", "CARL",
                 "CALLER", "SPRINGFIELD, IL", "1", "50", "45"], LF)


def sbbs_callinfo_bbs():
    # Rate code 6 is 38400; 7 any rate the table lacks.
    return text(["Carl Caller", "6", "Springfield, IL", "50", "45", "COLOR", "SECRET", "1",
                 "2700", "04:20", "04:20 12/31/26", "", "0", "0", "0", "0", "555-123-4567",
                 "12/30/26 03:10", "NOVICE", "All", "12/30/26", "12", "24", "0", "0", "0", "8",
                 "REMOTE", "COM1", "01/01/80", "38400", "FALSE", "Normal Connection",
                 "12/31/26 04:20", "1", "0"], LF)


def sbbs_sfdoors_dat():
    return text(["1", "Carl Caller", "SECRET", "Carl", "38400", "1", "45", "15600",
                 "/sbbs/node1/", "TRUE", "50", "0", "0", "60", "15600", "0", "FALSE", "FALSE",
                 "FALSE", "38400", "FALSE", "0", "0", "1", "15", "0", "100000", "0", "0", "0",
                 "555-123-4567", "Springfield, IL"], LF)


def sbbs_tribbs_sys():
    return text(["1", "Carl Caller", "SECRET", "50", "N", "Y", "45", "555-123-4567",
                 "Springfield, IL", "01/01/80", "1", "1", "30000", "38400", "Y", "Y",
                 "Synchronet Test", "Sysop Sam", "Carl"], LF)


def pcboard_sys(name, speed, minutes):
    """The 128-byte PCBOARD.SYS as these boards fill it; none of them writes a USERS file."""
    record = bytearray(128)
    record[0:11] = b"-1 0 0 0 -1"
    record[11:12] = b"Y"
    record[13:18] = b"57600"
    record[18:23] = speed
    record[23:25] = struct.pack("<h", 1)
    record[84:109] = name.ljust(25)
    record[109:111] = struct.pack("<h", minutes)
    record[125:126] = b"1"
    return bytes(record)


# WWIV 5.9 (bbs/dropfile.cpp): lines written whole end in LF, lines written one at a time in
# CR LF. Telnet caller, real name "Joe Caller", name "JOE CALLER" (WWIV keeps names in capitals),
# SL 20, 2700 seconds left (44 minutes once WWIV takes its one off), primary port 1, 38400.
def wwiv_door_sys():
    return text(["COM1", "38400", "8", "1", "38400", "Y", "N", "N", "N", "Joe Caller",
                 "Springfield, IL", "555-123-4567", "Joe Caller", "X", "20", "5", "12/30/26",
                 "2640", "44", "GR", "24", "N", "1,2,3", "0", "12/31/99", "1", "Y", "0", "0", "0",
                 "0", "01/01/80", "/wwiv/data", "/wwiv/gfiles", "Sysop Sam", "JOE CALLER",
                 "00:01", "Y", "N", "N", "7", "0", "12/30/26", "04:20", "00:01", "99", "0", "0",
                 "0", "", "0", "0"], LF)


def wwiv_chain_txt(local=False):
    return text(["1", "JOE CALLER", "Joe Caller", "", "46", "M", "      0.00", "12/30/26", "80",
                 "24", "20", "0", "0", "1", "0" if local else "1", "    2700.00", "/wwiv/gfiles",
                 "/wwiv/data", "/wwiv/gfiles/sysop.log", "KB" if local else "38400", "1",
                 "WWIV Test", "Sysop Sam", "15600", "120", "0", "0", "0", "0", "8N1", "38400",
                 "1", "N", "N", "N", "0", "0"], LF, ends={20: CRLF})


def wwiv_dorinfo_def():
    # Aliases allowed: the name in line 7, line 8 empty.
    return text(["WWIV Test", "Sysop Sam", "", "COM1", "38400 BAUD,N,8,1", "0", "JOE CALLER", "",
                 "Springfield, IL", "1", "20", "44"], CRLF)


def wwiv_callinfo_bbs():
    # Rate code 3 for every rate its table lacks; the port as a bare number.
    return text(["Joe Caller", "3", " ", "20", "44", "COLOR", "X", "1", "260", "04:20", "0",
                 "ABCD", "0", "0", "0", "0", "555-123-4567", "12/30/26 00:01", "EXPERT", "N",
                 "12/30/26", "5", "24", "1", "0", "0", "8N1", "REMOTE", "1", "01/01/80", "38400"],
                CRLF, ends={n: LF for n in range(17, 30)})


# Mystic 1.10 (bbs_doors.pas) on Linux: LF line ends. Handle "Maverick", real name
# "Mike Mystic", level 30, 50 minutes; a remote caller is always COM1.
def mystic_door_sys():
    return text(["COM1:", "38400", "8", "1", "38400", "Y", "N", "Y", "Y", "Mike Mystic",
                 "Springfield, IL", "555-123-4567", "555-123-4567", "SECRET", "30", "7",
                 "12/30/26", "3000", "50", "GR", "24", "N", "", "", "", "1", "", "0", "0", "0",
                 "2000", "1234567", "/mystic/data/", "/mystic/msgs/", "Sysop Sam", "Maverick",
                 "00:00", "Y", "N", "Y", "3", "0", "00/00/00", "03:10", "03:10", "32768", "0",
                 "0", "0", "", "0", "0"], LF)


def mystic_chain_txt(local=False):
    return text(["1", "Maverick", "Mike Mystic", "", "46", "M", "0", "12/30/26", "80", "24", "30",
                 "0", "0", "1", "0" if local else "1", "3000", "/mystic/text/", "/mystic/data/",
                 "SYSOP.1", "KB" if local else "38400", "1", "Mystic Test", "Sysop Sam",
                 "15600", "0", "0", "0", "0", "0", "8N1"], LF)


def mystic_dorinfo_def():
    # The handle split at its first blank: a one-word handle leaves line 8 empty.
    return text(["Mystic Test", "Sysop", "Sam", "COM1", "38400 BAUD,N,8,1", "0", "Maverick", "",
                 "Springfield, IL", "1", "30", "50", "-1"], LF)


# ENiGMA 1/2 (core/dropfile.js): CR LF. User "alice", real name "Alice Caller", level 30; the
# minutes and the rate are fixed by the board.
def enigma_door_sys():
    return text(["COM1:", "57600", "8", "1", "57600", "Y", "Y", "Y", "Y", "Alice Caller",
                 "Anywhere", "123-456-7890", "123-456-7890", "NOPE", "30", "3", "12/31/26",
                 "15360", "256", "GR", "24", "N", "1,2,3,4,5,6,7", "1", "01/01/99", "1", "Z",
                 "0", "0", "0", "999999", "01/01/80", "X:\\MAIN\\", "X:\\GEN\\", "sysop",
                 "alice", "00:05", "Y", "Y", "Y", "7", "256", "07/07/90", "04:20", "04:20",
                 "9999", "0", "0", "0", "None", "0", "0"], CRLF)


def enigma_dorinfo_def():
    # Graphics 2 (ANSI colour), and the user name up to its first blank in both name lines.
    return text(["Realboard Test BBS", "sysop", "sysop", "COM1", "57600", "0", "alice", "alice",
                 "", "2", "30", "546", "-1"], CRLF)


# Icy Board (crates/icy_board_engine/src/icy_board/doors): CR LF, COM1, 57600. User "Ian Icy",
# alias "icy", level 40, 60 minutes.
def icy_door_sys():
    # No DTE rate line: one line short from line 5 on.
    return text(["COM1:", "57600", "8", "1", "Y", "N", "N", "N", "Ian Icy", "Springfield",
                 "555-123-4567", "555-765-4321", "SECRET", "40", "12", "12/30/26", "3600", "60",
                 "GR", "24", "N", "", "", "01/01/99", "1", "Z", "0", "0", "0", "999999",
                 "01/01/80", "C:\\HOME", "C:\\MSGS", "Sysop Sam", "icy", "00:00", "Y", "N", "Y",
                 "7", "0", "01/01/70", "04:20", "03:10", "32768", "0", "0", "0", "", "0", "0"])


def icy_chain_txt():
    return text(["0", "icy", "Ian Icy", "", "46", "M", "0", "12/30/26", "80", "25", "40", "0", "0",
                 "1", "1", "3600", "C:\\WWIV\\GFILES\\", "C:\\WWIV\\DATA\\", "890519.LOG ",
                 "57600", "1", "Icy Test", "Sysop Sam", "15600", "120", "0", "0", "0", "0", "8N1",
                 "57600", "0"])


def icy_dorinfo_def():
    # An empty line after the rate line, and the user's names twice.
    return text(["Icy Test", "Sysop", "Sam", "COM1", "57600 BAUD-R,N,8,1", "", "0", "Ian", "Icy",
                 "Ian", "Icy", "Springfield", "1", "40", "60", "-1"])


def icy_callinfo_bbs():
    # Rate code 5 (local) for every caller.
    return text(["Ian Icy", "5", "Springfield", "40", "60", "COLOR", "SECRET", "1", "0", "04:20",
                 "04:20 12/31/26", "0", "0", "999", "0", "1022976", "555-123-4567",
                 "12/31/26 04:20", "NOVICE", "All", "12/30/26", "12", "24", "42", "0", "0", "8",
                 "REMOTE", "COM1", "01/01/80", "57600", "TRUE", "Normal Connection ",
                 "12/31/26 04:20", "1", "1"])


def icy_sfdoors_dat():
    return text(["0", "Ian Icy", "SECRET", "Ian", "57600", "1", "60", "15600", "C:\\SFBBS\\",
                 "TRUE", "40", "0", "0", "60", "15600", "0", "FALS\u0228", "FALS\u0228", "FALSE",
                 "57600", "FALSE", "0", "1", "1", "32768", "0", "1000000", "0", "0", "0",
                 "555-123-4567", "Springfield", "3600", "FALSE", "FALSE", "32767", "1", "1000",
                 "00-00-80"])


def icy_tribbs_sys():
    # No birth date line: one line short from line 10 on.
    return text(["0", "Ian Icy", "SECRET", "40", "N", "Y", "60", "555-123-4567", "Springfield",
                 "0", "1", "57600", "57600", "Y", "Y", "Icy Test", "Sysop Sam", "icy"])


def caller(name, level, minutes, rate, ansi, port):
    return dict(name=name, level=level, minutes=minutes, rate=rate, ansi=ansi, port=port)


def fails(message):
    return dict(fails=message)


# (board, format and case, door.cfg keyword, {file: bytes}, what the door must make of it).
# A writer that is itself broken keeps the reading the door gives it; the README says so.
WRITERS = [
    ("Synchronet", "DOOR.SYS", "GAP", {"DOOR.SYS": sbbs_door_sys},
     caller("Carl Caller", 50, 45, "(38400)", True, 1)),
    ("Synchronet", "CHAIN.TXT", "WWIV", {"CHAIN.TXT": sbbs_chain_txt},
     caller("CARL CALLER", 50, 45, "(38400)", True, 1)),
    ("Synchronet", "DORINFO1.DEF", "RBBS", {"DORINFO1.DEF": sbbs_dorinfo_def},
     caller("CARL CALLER", 50, 45, "(38400)", True, 1)),
    ("Synchronet", "CALLINFO.BBS", "WC", {"CALLINFO.BBS": sbbs_callinfo_bbs},
     caller("Carl Caller", 50, 45, "(38400)", True, 1)),
    ("Synchronet", "SFDOORS.DAT", "SF", {"SFDOORS.DAT": sbbs_sfdoors_dat},
     caller("Carl Caller", 50, 45, "(38400)", True, 1)),
    # Its connection rate for a telnet caller, unless the client tells one.
    ("Synchronet", "TRIBBS.SYS", "TRIBBS", {"TRIBBS.SYS": sbbs_tribbs_sys},
     caller("Carl Caller", 50, 45, "(30000)", True, 1)),
    ("Synchronet", "PCBOARD.SYS", "PCB",
     {"PCBOARD.SYS": lambda: pcboard_sys(b"Carl Caller", b"Telne", 45),
      "USERS.SYS": lambda: bytes(400)},
     fails("USERS not found!")),
    ("WWIV", "DOOR.SYS", "GAP", {"door.sys": wwiv_door_sys},
     caller("Joe Caller", 20, 44, "(38400)", True, 1)),
    ("WWIV", "CHAIN.TXT", "WWIV", {"chain.txt": wwiv_chain_txt},
     caller("Joe Caller", 20, 45, "(38400)", True, 1)),
    ("WWIV", "CHAIN.TXT, local logon", "WWIV",
     {"chain.txt": lambda: wwiv_chain_txt(local=True)},
     caller("Joe Caller", 20, 45, "(LOCAL)", True, 1)),
    ("WWIV", "DORINFO1.DEF", "RBBS", {"dorinfo1.def": wwiv_dorinfo_def},
     caller("JOE CALLER", 20, 44, "(38400)", True, 1)),
    ("WWIV", "CALLINFO.BBS", "WC", {"callinfo.bbs": wwiv_callinfo_bbs},
     caller("Joe Caller", 20, 44, "(9600)", True, 1)),
    ("WWIV", "PCBOARD.SYS", "PCB",
     {"pcboard.sys": lambda: pcboard_sys(b"JOE CALLER", b"3840\0", 44)}, fails("USERS not found!")),
    ("Mystic", "DOOR.SYS", "GAP", {"DOOR.SYS": mystic_door_sys},
     caller("Mike Mystic", 30, 50, "(38400)", True, 1)),
    ("Mystic", "CHAIN.TXT", "WWIV", {"CHAIN.TXT": mystic_chain_txt},
     caller("Mike Mystic", 30, 50, "(38400)", True, 1)),
    ("Mystic", "CHAIN.TXT, local logon", "WWIV",
     {"CHAIN.TXT": lambda: mystic_chain_txt(local=True)},
     caller("Mike Mystic", 30, 50, "(LOCAL)", True, 1)),
    ("Mystic", "DORINFO1.DEF", "RBBS", {"DORINFO1.DEF": mystic_dorinfo_def},
     caller("Maverick", 30, 50, "(38400)", True, 1)),
    ("ENiGMA", "DOOR.SYS", "GAP", {"DOOR.SYS": enigma_door_sys},
     caller("Alice Caller", 30, 256, "(57600)", True, 1)),
    # The board writes the first word of the name in both lines: its fault, left as read.
    ("ENiGMA", "DORINFO1.DEF", "RBBS", {"DORINFO1.DEF": enigma_dorinfo_def},
     caller("alice alice", 30, 546, "(57600)", True, 1)),
    ("Icy Board", "DOOR.SYS", "GAP", {"DOOR.SYS": icy_door_sys},
     fails("ERROR: Could not read from file: {bbs}/DOOR.SYS")),
    ("Icy Board", "CHAIN.TXT", "WWIV", {"CHAIN.TXT": icy_chain_txt},
     caller("Ian Icy", 40, 60, "(57600)", True, 1)),
    ("Icy Board", "DORINFO1.DEF", "RBBS", {"DORINFO1.DEF": icy_dorinfo_def},
     fails("ERROR reading from file: {bbs}/DORINFO1.DEF")),
    # Code 5 for every caller: local by the file alone (the board hands the caller over on
    # standard I/O, where TAVRIN_LINE=stdio makes the caller remote).
    ("Icy Board", "CALLINFO.BBS", "WC", {"CALLINFO.BBS": icy_callinfo_bbs},
     caller("Ian Icy", 40, 60, "(LOCAL)", True, 1)),
    ("Icy Board", "SFDOORS.DAT", "SF", {"SFDOORS.DAT": icy_sfdoors_dat},
     caller("Ian Icy", 40, 60, "(57600)", True, 1)),
    # One line short: the rate stands where the port should, so no port and a local call.
    ("Icy Board", "TRIBBS.SYS", "TRIBBS", {"TRIBBS.SYS": icy_tribbs_sys},
     caller("Ian Icy", 40, 60, "(LOCAL)", True, 0)),
    ("Icy Board", "PCBOARD.SYS", "PCB",
     {"PCBOARD.SYS": lambda: pcboard_sys(b"Ian Icy", b"57600", 60)}, fails("USERS not found!")),
]

PROMPT = "Do you agree to the disclaimer? Y/N:"
REFUSAL = b" Does not agree to the Disclaimer! Not Validated.\r\n"


@pytest.mark.parametrize("writer, form, keyword, files, expected", WRITERS,
                         ids=[f"{w[0]} {w[1]}" for w in WRITERS])
def test_a_board_drop_file_reads_right_for_the_caller(board, door_factory, writer, form, keyword,
                                                      files, expected):
    board.door_cfg(kind=keyword)
    board.sysop_ctl(useDisclaimer="Y")
    (board.root / "disclaim.ans").write_bytes(b"ANSI DISCLAIMER\r\n")
    (board.root / "disclaim.txt").write_bytes(b"PLAIN DISCLAIMER\r\n")
    for name, make in files.items():
        (board.bbs / name).write_bytes(make())

    if "fails" in expected:
        from doorlib import run_headless
        code, _, err = run_headless(board, ["door.cfg"])
        assert code == 0
        assert expected["fails"].format(bbs=str(board.bbs)) in err.decode("utf-8"), err
        return

    # The drop file's port is a pseudo-terminal that plays the caller's line.
    env, line = {}, None
    if 1 <= expected["port"] <= 4:
        master, slave = os.openpty()
        env[f"TAVRIN_COM{expected['port']}"] = os.ttyname(slave)
        line = (master, slave)
    door = door_factory(board, caller=False, env=env)
    if line:
        os.close(line[1])
        door.caller_master = line[0]
        door.caller = Terminal(line[0], "cp437", bbs=True)
    door.wait_sysop(PROMPT, timeout=15)
    door.pump(0.3)
    status = door.sysop.row(24), door.sysop.row(25)
    assert status[0][1:].startswith(expected["name"] + " "), status
    assert f"Security Level: {expected['level']} " in status[1], status
    assert re.search(rf"Time Left : *{expected['minutes']}\b", status[1]), status
    assert expected["rate"] in status[1], status
    screen = door.sysop.text()
    assert ("ANSI DISCLAIMER" if expected["ansi"] else "PLAIN DISCLAIMER") in screen, screen
    remote = expected["rate"] != "(LOCAL)"
    if door.caller:
        if remote:
            door.wait_caller(PROMPT)
        else:
            assert door.caller.raw == b"", bytes(door.caller.raw)
    # The name exactly as the door holds it: the refusal line carries it.
    door.key("n")
    forms = board.root / "forms.dat"
    refusal = b"\n" + expected["name"].encode("cp437") + REFUSAL
    for _ in range(100):
        if forms.exists() and REFUSAL in forms.read_bytes():
            break
        door.pump(0.1)
    # forms.dat starts with its heading; the refusal is a line of its own after it.
    assert refusal in forms.read_bytes(), forms.read_bytes()
    door.terminate()
