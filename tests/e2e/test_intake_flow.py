"""A caller's whole visit through the intake door: entry gates, the two menus, the new user form,
the exit with its write-back, and what reaches forms.dat, the caller log and DOOR.SYS."""
import pytest

from doorlib import CRLF, door_sys_lines

# The clock the door runs on: Sunday, 4 January 2026.
CLOCK = "@2026-01-04 10:00:00"
DATE_LINE = "Sunday, 1/4/2026"

FORMS_HEADER = ["New User Tavrins Data.........", "", "-" * 75]
ENTER = "John Caller is Entering New User Tavrins Door.........."
FORM_1 = "Filling out Tavrin #1. New User Form."
EXIT = "Caller Has exited New User Tavrins   by: Osprell"
# Said whenever the raised level went back to the board, before the goodbye.
WENT = "Security level 20 sent to DOOR.SYS."
PAUSE = "-=*> Hit Space To Continue <*=-"

# (label on the screen form, prompt of the plain form, answer)
NEW_USER = [
    ("Name:", "Enter your Real Name: ", "John Caller"),
    ("Alias:", "Enter your Alias: ", "Johnny"),
    ("Address:", "Address: ", "12 Elm Street"),
    ("City:", "City: ", "Springfield"),
    ("State:", "State: ", "IL"),
    ("ZipCode:", "ZipCode: ", "62701"),
    ("Voice Phone:", "Voice Phone: ", "555-123-4567"),
    ("Data Phone:", "Data Phone: ", "555-765-4321"),
    ("BirthDate:", "BirthDate: ", "05/17/71"),
    ("Marital Status (Married", "Marital Status (Single", "Single"),
    ("Your Sex (M/F):", "Your Sex M/F: ", "M"),
    ("Where di you hear", "Where did you hear", "A friend"),
    ("What did you call this bbs for? (", "What did you call this bbs for?: ", "Files"),
]

NEW_USER_RECORD = [
    "-" * 22, "Logged on Name: John Caller", DATE_LINE, "-" * 22,
    "Name: John Caller", "Alias: Johnny", "Address: 12 Elm Street", "City : Springfield",
    "State: IL   Zip: 62701", "Voice Phone: 555-123-4567", "Data Phone : 555-765-4321",
    "DOB: 05/17/71", "Status: Single", "Sex: M", "Heard of BBS from: A friend",
    "Called BBS for   : Files", "Upgraded security level!", "*" * 26 + " END OF USER " + "*" * 26,
]


def crlf(lines):
    return b"".join(line.encode("cp437") + CRLF for line in lines)


def door_sys_bytes(**f):
    return crlf(door_sys_lines(**f))


def start(board, door_factory, sysop=None, **door_sys):
    board.sysop_ctl(**(sysop or {}))
    board.door_sys(**door_sys)
    board.screens()
    return door_factory(board, faketime=CLOCK)


def answer(door, needle, keys, timeout=15.0):
    door.wait_caller(needle, timeout)
    door.send(keys)


def at(door, column, row, text):
    """The caller's screen holds text from that column of that row."""
    line = door.caller.row(row)
    assert line[column - 1:column - 1 + len(text)] == text, f"row {row}: {line!r}"


def wait_menu(door):
    door.wait_caller("Quit Tavrins")
    door.pump(0.3)


def pause_and_go_on(door):
    door.wait_caller(PAUSE)
    at(door, 23, 22, PAUSE)
    door.send(" ")


def pause_and_go_on_plain(door):
    door.wait_caller("Hit Space To Continue")
    door.send(" ")


def test_ansi_new_user_call(board, door_factory):
    door = start(board, door_factory,
                 sysop=dict(useDisclaimer="Y", newUserPassword="Secret", compareWithDropFile="Y",
                            allowUpgrades="Y", runsTriBbs="Y"))
    answer(door, "Do you agree to the disclaimer? Y/N:", "Y")
    door.wait_caller("Please Enter the New User Password:")
    at(door, 18, 11, "Please Enter the New User Password:")
    door.send("Secret\r")
    pause_and_go_on(door)

    wait_menu(door)
    labels = ["New User Tavrin", "Visiting Sysop Tavrin", "Comment to Sysop",
              "View Completed Forms", "Read Waiting Mail", "Online Help!", "Quit Tavrins"]
    for row, (key, label) in enumerate(zip("123VRH!", labels), start=16):
        at(door, 20, row, f"[{key}]{label}")
    assert "COMPLETED!" not in door.caller.text()

    door.send("1")
    for label, _, text in NEW_USER:
        door.wait_caller(label)
        at(door, 8, 8, label)
        door.send(text + "\r")

    door.wait_caller("COMPLETED!", timeout=15)
    door.pump(0.3)
    at(door, 46, 16, "COMPLETED!")
    assert door.caller.row(17)[45:55] != "COMPLETED!"  # the visiting sysop level is higher
    door.send("!")
    door.wait_caller("Thank you for calling!")
    pause_and_go_on(door)
    door.wait_caller("New User Tavrins v5.0")
    assert door.wait_exit() == 0

    assert board.file("forms.dat") == crlf(FORMS_HEADER + NEW_USER_RECORD)
    assert board.caller_log() == crlf([ENTER, FORM_1, WENT, EXIT])
    # Line 15 carries the new level; every other line is the board's own, byte for byte.
    assert (board.bbs / "DOOR.SYS").read_bytes() == door_sys_bytes(l15=20)


def test_plain_new_user_call(board, door_factory):
    door = start(board, door_factory, l20="NG")
    door.wait_caller("Welcome to New User Tavrins")
    pause_and_go_on_plain(door)

    door.wait_caller("[!] Quit Back to BBS")
    door.pump(0.3)
    assert "New User Tavrins v5.0" in door.caller.text()
    assert "You have mail waiting!" not in door.caller.text()
    door.send("1")
    for _, prompt, text in NEW_USER:
        answer(door, prompt.rstrip(), text + "\r")

    # The level is reached now: the form is refused, without a pause, and nothing is logged.
    door.wait_caller("[!] Quit Back to BBS")
    door.send("1")
    door.wait_caller("Your Sec. Level is equal to or greater than what I can raise it to!")
    door.send("!")
    door.wait_caller("Thank you for calling!")
    door.wait_caller(PAUSE)
    door.send(" ")
    assert door.wait_exit() == 0

    # The plain face sends no colour or cursor sequences at all.
    raw = bytes(door.caller.raw)
    assert b"\x1b" not in raw[raw.index(b"[1] New User Form"):]
    assert board.file("forms.dat") == crlf(FORMS_HEADER + NEW_USER_RECORD)
    assert board.caller_log() == crlf([ENTER, FORM_1, WENT, EXIT])
    assert (board.bbs / "DOOR.SYS").read_bytes() == door_sys_bytes(l15=20, l20="NG")


def test_wrong_password_is_logged_and_hung_up(board, door_factory):
    door = start(board, door_factory, sysop=dict(newUserPassword="Secret"))
    door.wait_caller("Please Enter the New User Password:")
    door.send("secret\r")  # one letter in the other case
    door.wait_caller("You entered the wrong NUP.  Hanging Up!")
    door.hang_up()  # the modem drops the call when DTR goes down
    assert door.wait_exit(timeout=20) == 0
    assert board.caller_log() == crlf([ENTER, "User Entered Invalid NUP!  ZELMAR hung up on user."])
    assert (board.bbs / "DOOR.SYS").read_bytes() == door_sys_bytes()


@pytest.mark.parametrize("key, refused", [("n", True), ("\r", False)])
def test_disclaimer(board, door_factory, key, refused):
    door = start(board, door_factory, sysop=dict(useDisclaimer="Y"))
    door.wait_caller("Disclaimer and Terms of Use")
    answer(door, "Do you agree to the disclaimer? Y/N:", key)
    if refused:
        door.pump(1.0)
        door.hang_up()
        assert door.wait_exit(timeout=20) == 0
        refusal = "John Caller Does not agree to the Disclaimer! Not Validated."
        assert board.file("forms.dat") == crlf(FORMS_HEADER + [refusal])
        assert board.caller_log() == crlf(
            [ENTER, "Caller Did not Agree to Disclaimer. ZELMAR Hung up on User!"])
    else:
        pause_and_go_on(door)
        wait_menu(door)
        door.send("!")
        pause_and_go_on(door)
        assert door.wait_exit() == 0
        assert board.file("forms.dat") == crlf(FORMS_HEADER)
        assert board.caller_log() == crlf([ENTER, EXIT])


def test_answers_that_differ_from_the_drop_file_withhold_the_write_back(board, door_factory):
    """The caller never ran the form: all three comparisons fail against empty answers."""
    door = start(board, door_factory, sysop=dict(compareWithDropFile="Y"))
    pause_and_go_on(door)
    wait_menu(door)
    door.send("!")
    door.wait_caller("User Info Does not Match BBS Entered Info!  Hanging Up!")
    door.hang_up()
    assert door.wait_exit(timeout=20) == 0
    assert (board.bbs / "DOOR.SYS").read_bytes() == door_sys_bytes()
    assert board.caller_log() == crlf([ENTER])


def test_a_board_that_keeps_names_in_capitals_still_matches_the_typed_answers(board, door_factory):
    """Some boards store names upper-cased (and padded): the caller types them as usual."""
    door = start(board, door_factory, sysop=dict(compareWithDropFile="Y", allowUpgrades="Y"),
                 l10="JOHN CALLER ", l36="JOHNNY", l12=" 555-123-4567")
    pause_and_go_on(door)
    wait_menu(door)
    door.send("1")
    for label, _, text in NEW_USER:
        answer(door, label, text + "\r")
    door.wait_caller("COMPLETED!", timeout=15)
    door.send("!")
    door.wait_caller("Thank you for calling!")
    pause_and_go_on(door)
    assert door.wait_exit() == 0
    assert "Does not Match" not in door.caller.text()
    assert (board.bbs / "DOOR.SYS").read_bytes() == door_sys_bytes(
        l10="JOHN CALLER ", l36="JOHNNY", l12=" 555-123-4567", l15=20)


def test_refusals_for_a_caller_at_both_levels(board, door_factory):
    door = start(board, door_factory, l15=30)
    pause_and_go_on(door)
    wait_menu(door)
    at(door, 46, 16, "COMPLETED!")
    at(door, 46, 17, "COMPLETED!")
    for key, text in [("2", "Your Sec. Level is equal to or greater than what I can raise it to!"),
                      ("v", "Your Security Level is not high enough for this Function!"),
                      ("R", "Your Security Level is not high enough for this Function!")]:
        door.send(key)
        door.wait_caller(text)
        at(door, 1, 1, text)
        pause_and_go_on(door)
        wait_menu(door)
    # Keys that select nothing just show the menu again.
    door.send("q\r")
    door.pump(1.0)
    wait_menu(door)
    door.send("!")
    pause_and_go_on(door)
    assert door.wait_exit() == 0
    assert board.caller_log() == crlf([ENTER, EXIT])
    assert (board.bbs / "DOOR.SYS").read_bytes() == door_sys_bytes(l15=30)


def test_the_sysop_reads_forms_and_mail(board, door_factory):
    sysop_enter = "Sam Sysop is Entering New User Tavrins Door.........."
    (board.root / "comment.txt").write_bytes(crlf(["To: Sysop", "From: Jane", "Hello there"]))
    door = start(board, door_factory, l10="Sam Sysop")
    pause_and_go_on(door)
    wait_menu(door)
    at(door, 56, 22, "You have mail waiting!")
    door.send("V")
    door.wait_caller("New User Tavrins Data.........")
    pause_and_go_on(door)
    wait_menu(door)
    door.send("r")
    door.wait_caller("Don't forget to delete COMMENT.TXT from DOS!")
    assert "Hello there" in door.caller.text()
    pause_and_go_on(door)
    wait_menu(door)
    door.send("!")
    pause_and_go_on(door)
    assert door.wait_exit() == 0
    assert board.caller_log() == crlf(
        [sysop_enter, "User Viewd Completed Forms.", "Read Mail in VORK.", EXIT])
    assert board.file("comment.txt") == crlf(["To: Sysop", "From: Jane", "Hello there"])


def test_sysop_test_is_case_sensitive_and_plain_mail_needs_a_file(board, door_factory):
    door = start(board, door_factory, l10="sam sysop", l20="NG")
    (board.root / "comment.txt").write_bytes(crlf(["To: Sysop"]))
    pause_and_go_on_plain(door)
    door.wait_caller("[!] Quit Back to BBS")
    door.pump(0.3)
    assert "You have mail waiting!" not in door.caller.text()
    door.send("R")
    door.wait_caller("Your Security Level is not high enough for this Function!")
    door.send(" ")
    door.wait_caller("[!] Quit Back to BBS")
    door.send("!")
    pause_and_go_on_plain(door)
    assert door.wait_exit() == 0


def test_plain_sysop_without_mail(board, door_factory):
    door = start(board, door_factory, l10="Sam Sysop", l20="NG")
    pause_and_go_on_plain(door)
    door.wait_caller("[!] Quit Back to BBS")
    door.send("R")
    door.wait_caller("Sorry, You Don't Have Any Mail Waiting!")
    door.send(" ")
    door.wait_caller("[!] Quit Back to BBS")
    door.send("!")
    pause_and_go_on_plain(door)
    assert door.wait_exit() == 0
    assert board.caller_log() == crlf(["Sam Sysop is Entering New User Tavrins Door..........", EXIT])


def test_local_logon_call(board, door_factory):
    """The sysop at the keyboard with /L: the typed name is the caller (ANSI, 60 minutes, level
    0), the screen form serves the local keyboard, and the record and log lines carry that name."""
    board.sysop_ctl(allowUpgrades="Y")
    board.door_sys()
    board.screens()
    door = door_factory(board, args=("door.cfg", "/L"), caller=False, faketime=CLOCK)
    door.wait_sysop("Please enter your name: ")
    door.key("Sam Local\r")
    door.wait_sysop(PAUSE, timeout=15)
    door.key(" ")
    door.wait_sysop("Quit Tavrins")
    assert "Security Level: 0" in door.sysop.row(25) and "(LOCAL)" in door.sysop.row(25)
    door.key("1")
    for label, _, text in NEW_USER:
        door.wait_sysop(label)
        door.key(text + "\r")
    door.wait_sysop("COMPLETED!", timeout=15)
    door.pump(0.3)
    assert "Security Level: 20" in door.sysop.row(25)
    door.key("!")
    door.wait_sysop("Thank you for calling!")
    door.wait_sysop(PAUSE)
    door.key(" ")
    assert door.wait_exit() == 0
    record = [line.replace("Logged on Name: John Caller", "Logged on Name: Sam Local")
              for line in NEW_USER_RECORD]
    assert board.file("forms.dat") == crlf(FORMS_HEADER + record)
    assert board.caller_log() == crlf([ENTER.replace("John Caller", "Sam Local"), FORM_1, WENT, EXIT])
    # The write-back takes no account of who the caller was: the drop file left in the
    # directory gets the local session's level and minutes.
    assert (board.bbs / "DOOR.SYS").read_bytes() == door_sys_bytes(l15=20, l19=60)


@pytest.mark.parametrize("local", [False, True], ids=["remote", "local logon"])
def test_drop_file_directory_without_a_separator(board, door_factory, local):
    """door.cfg line 2 without its final slash: the start, the caller log and the write-back all
    use the directory itself, never a file beside it named after it ("bbsdoor.sys")."""
    board.door_cfg(path=str(board.bbs))
    board.sysop_ctl(allowUpgrades="Y", runsTriBbs="Y")
    board.door_sys()
    board.screens()
    decoy = board.root / "bbsdoor.sys"
    decoy.write_bytes(door_sys_bytes(l10="Someone Else"))
    (board.root / "bbsnwork").mkdir()
    (board.root / "bbsnwork" / "callers.log").write_bytes(b"")
    if local:
        door = door_factory(board, args=("door.cfg", "/L"), caller=False, faketime=CLOCK)
        door.wait_sysop("Please enter your name: ")
        door.key("John Caller\r")
        say, wait = door.key, door.wait_sysop
    else:
        door = door_factory(board, faketime=CLOCK)
        say, wait = door.send, door.wait_caller
    wait(PAUSE, timeout=15)
    say(" ")
    wait("Quit Tavrins")
    say("1")
    for label, _, text in NEW_USER:
        wait(label)
        say(text + "\r")
    wait("COMPLETED!", timeout=15)
    say("!")
    wait("Thank you for calling!")
    wait(PAUSE)
    say(" ")
    assert door.wait_exit() == 0
    assert board.caller_log() == crlf([ENTER, FORM_1, WENT, EXIT])
    assert (board.bbs / "DOOR.SYS").read_bytes() == door_sys_bytes(
        l15=20, **({"l19": 60} if local else {}))
    assert decoy.read_bytes() == door_sys_bytes(l10="Someone Else")
    assert (board.root / "bbsnwork" / "callers.log").read_bytes() == b""
