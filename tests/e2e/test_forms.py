"""The visiting sysop form, comments and the sysop's mail, and the sysop-defined form, each
driven as a remote ANSI caller through the menu."""
import datetime

from doorlib import CRLF, write_lines

STAMP_RULE = b"-" * 22
END_LINE = b"*" * 26 + b" END OF USER " + b"*" * 26
FORMS_HEADER = b"New User Tavrins Data.........\r\n\r\n" + b"-" * 75 + CRLF


def today_line():
    d = datetime.date.today()
    return f"{d.strftime('%A')}, {d.month}/{d.day}/{d.year}".encode()


def stamp(name):
    return STAMP_RULE + CRLF + b"Logged on Name: " + name + CRLF + today_line() + CRLF + STAMP_RULE + CRLF


def to_menu(door):
    """From the start of the call past the login screen to the ANSI menu."""
    door.wait_caller("Hit Space To Continue", timeout=15)
    door.send(" ")
    door.wait_caller("Quit Tavrins")


def answer(door, text):
    door.send(text + "\r")
    door.wait_caller(text)


def leave(door):
    door.send("!")
    door.wait_caller("Hit Space To Continue")  # the goodbye screen's pause
    door.send(" ")
    return door.wait_exit()


def test_visiting_sysop_minutes_show_on_the_status_line_and_reach_door_sys(board, door_factory):
    board.screens()
    board.sysop_ctl(visitingSysopLevel="30", visitingSysopMinutes="15")
    door_sys = board.door_sys(l15="10", l19="45")
    before = door_sys.read_bytes().split(CRLF)
    door = door_factory(board)
    to_menu(door)
    door.wait_sysop("Time Left : 45")
    door.send("2")
    door.wait_caller("Visiting Sysop Form")
    answers = ["Night Owl BBS", "555-0100", "Bob Owl", "Owl", "WWIV", "14400", "USR", "Nice door", "bye"]
    for a in answers:
        answer(door, a)
    # Answers at column 25 of their rows over form2.scr.
    assert door.caller.row(5)[24:37] == "Night Owl BBS"
    assert door.caller.row(15)[24:27] == "bye"
    door.wait_caller("COMPLETED!", timeout=10)
    assert "COMPLETED!" in door.caller.row(17)
    door.wait_sysop("Time Left : 60")
    assert "Security Level: 30" in door.sysop.row(25)

    assert leave(door) == 0
    after = door_sys.read_bytes().split(CRLF)
    assert after[14] == b"30" and after[18] == b"60"
    assert [ln for i, ln in enumerate(after) if i not in (14, 18)] == [
        ln for i, ln in enumerate(before) if i not in (14, 18)]

    forms = board.file("forms.dat")
    record = (b"----------VISITING SYSOP-----------\r\nBBS Name: Night Owl BBS\r\nBBS Phone: 555-0100\r\n"
              b"Sysop's Name: Bob Owl\r\nAlias: Owl\r\nBBS Software: WWIV\r\nMax. Baud Rate: 14400\r\n"
              b"Modem Brand: USR\r\nComment 1: Nice door\r\nComment 2: bye\r\n"
              + stamp(b"John Caller") + b"Upgraded security level!\r\n" + END_LINE + CRLF)
    assert forms == FORMS_HEADER + record
    assert b"Filling out Tavrin #2.  Sysop's Form.\r\n" in board.caller_log()


def test_comment_then_the_sysops_mail_notice_and_reading(board, door_factory):
    board.screens()
    assert not (board.root / "comment.txt").exists()
    board.door_sys(l10="John Caller")
    door = door_factory(board)
    to_menu(door)
    assert "mail waiting" not in door.caller.text()
    door.send("3")
    door.wait_caller("of each line!")
    answer(door, "Hello sysop,")
    door.send("nice \x1b]0;owned\x07board.\r")  # a caller's attempt on a terminal's title
    door.wait_caller("board.")
    door.send("\r")
    door.wait_caller("Saving Comment to Sysop!!!!!")
    door.wait_caller("Quit Tavrins")
    assert leave(door) == 0

    comment = (b"To: Sysop\r\nFrom: John Caller\r\n" + today_line() + CRLF + b"=" * 62 + CRLF
               + b"Hello sysop,\r\nnice \x1b]0;owned\x07board.\r\n\r\n" + b"\xc4" * 63 + CRLF)
    assert board.file("comment.txt") == comment
    log = board.caller_log()
    assert b"User has entered a comment.  Please check VORK for your mail!\r\n" in log

    board.door_sys(l10="Sam Sysop")
    door = door_factory(board)
    to_menu(door)
    door.wait_caller("You have mail waiting!")
    door.send("R")
    door.wait_caller("Don't forget to delete COMMENT.TXT from DOS!")
    assert "From: John Caller" in door.caller.text()
    # Read from a remote terminal, the caller's sequence arrives as text, not as a sequence.
    assert "nice ]0;ownedboard." in door.caller.text()
    assert b"\x1b]" not in bytes(door.caller.raw)
    door.wait_caller("Hit Space To Continue")
    door.send(" ")
    door.wait_caller("Quit Tavrins")
    assert "You have mail waiting!" in door.caller.text()
    assert leave(door) == 0
    assert board.file("comment.txt") == comment
    assert board.caller_log().count(b"Read Mail in VORK.\r\n") == 1


def test_sysdef_questions_stop_at_the_first_empty_line(board, door_factory):
    board.screens()
    board.sysop_ctl(useSysdefForm="Y")
    board.door_sys()
    write_lines(board.root / "SYSDEF.DAT", ["How old are you?", "What do you do?", "", "Never asked?"])
    door = door_factory(board)
    to_menu(door)
    door.send("1")
    door.wait_caller("How old are you?")
    answer(door, "42")
    door.wait_caller("What do you do?")
    # Written over the first question at row 8, column 8, without a redraw.
    assert door.caller.row(8)[7:23] == "What do you do??"
    answer(door, "")  # an empty answer is logged with the blank after the colon
    door.wait_caller("Quit Tavrins")
    assert "Never asked?" not in door.caller.text()
    assert leave(door) == 0
    forms = board.file("forms.dat")
    record = stamp(b"John Caller") + b"How old are you? : 42\r\nWhat do you do? : \r\n"
    assert forms == FORMS_HEADER + record
    assert b"Filling out Tavrin #1. New User Form.\r\n" in board.caller_log()
