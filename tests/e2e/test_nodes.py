"""Several nodes of one board running the door at the same moment, each with its own caller:
started together on a missing forms.dat, filling in forms, typing comments and leaving at once.

The layout is that of a multi-node board on this system:

    door/               the door's home, shared by every node: sysop.ctl, the screens,
                        forms.dat and comment.txt, and the sysop's per-node configs node<N>.cfg
    door/node<N>/       where the board starts node N's door with ../node<N>.cfg (read again
                        later for the drop-file directory, so each node keeps to its own);
                        door.cfg is a symlink to it, the shared files are symlinks into door/
    bbs<N>/             node N's drop-file directory with its DOOR.SYS; bbs<N>/nwork is a
                        symlink to bbs/nwork, so all nodes append to one caller log

Each node needs a directory of its own because DOOR.SYS, which the door rewrites, lies in the
directory that door.cfg names: nodes sharing one working directory would share one door.cfg
and so write back into one another's DOOR.SYS.
"""
import datetime
import os
import threading
import time

from doorlib import CRLF, DOOR, SCREENS, door_sys_lines, write_lines, sysop_ctl_lines

NODES = 8
SHARED = ["sysop.ctl", "forms.dat", "comment.txt"]
FORMS_HEADER = b"New User Tavrins Data.........\r\n\r\n" + b"-" * 75 + CRLF
STAMP_RULE = b"-" * 22
END_LINE = b"*" * 26 + b" END OF USER " + b"*" * 26
PAUSE = "Hit Space To Continue"
# The screen form's labels, one question at a time.
NEW_USER_LABELS = ["Name:", "Alias:", "Address:", "City:", "State:", "ZipCode:", "Voice Phone:",
                   "Data Phone:", "BirthDate:", "Marital Status (Married", "Your Sex (M/F):",
                   "Where di you hear", "What did you call this bbs for? ("]
COMMENT_LINES = 10
ENTERING = b" is Entering New User Tavrins Door.........."
FORM_1 = b"Filling out Tavrin #1. New User Form."
FORM_2 = b"Filling out Tavrin #2.  Sysop's Form."
# Where each caller's raised level went, said before the exit line.
WENT_1 = b"Security level 20 sent to DOOR.SYS."
WENT_2 = b"Security level 30 (+15 minutes) sent to DOOR.SYS."
COMMENTED = b"User has entered a comment.  Please check VORK for your mail!"
EXITED = b"Caller Has exited New User Tavrins   by: Osprell"


class Node:
    """One node: its working directory (the door's cwd), drop-file directory and caller."""

    def __init__(self, home, bbs_root, n):
        self.n = n
        self.name = f"Caller Number{n}"
        self.minutes = 40 + n
        self.visiting = n % 2 == 0  # even nodes fill in the visiting sysop form
        self.root = home / f"node{n}"
        self.bbs = bbs_root.parent / f"bbs{n}"
        self.bbs.mkdir()
        (self.bbs / "nwork").symlink_to(bbs_root / "nwork")
        self.door_sys = write_lines(self.bbs / "DOOR.SYS", self.door_sys_lines())
        write_lines(home / f"node{n}.cfg", ["GAP", f"{self.bbs}/", "Test Board", "Sam Sysop", "0"])
        self.root.mkdir()
        (self.root / "door.cfg").symlink_to(f"../node{n}.cfg")
        for name in SHARED + [p.name for p in home.iterdir() if p.suffix in (".scr", ".ans", ".txt")]:
            if not (self.root / name).is_symlink():
                (self.root / name).symlink_to(f"../{name}")

    def door_sys_lines(self, level=10, minutes=None):
        return door_sys_lines(l10=self.name, l15=level, l19=minutes or self.minutes)

    def comment(self):
        return [f"Node {self.n} says line {i} of its comment." for i in range(1, COMMENT_LINES + 1)]

    def record(self, date_line):
        stamp = (STAMP_RULE + CRLF + b"Logged on Name: " + self.name.encode() + CRLF + date_line
                 + CRLF + STAMP_RULE + CRLF)
        if self.visiting:
            labels = ["BBS Name: ", "BBS Phone: ", "Sysop's Name: ", "Alias: ", "BBS Software: ",
                      "Max. Baud Rate: ", "Modem Brand: ", "Comment 1: ", "Comment 2: "]
            body = b"----------VISITING SYSOP-----------\r\n" + b"".join(
                (label + a).encode() + CRLF for label, a in zip(labels, self.visiting_answers()))
            return body + stamp + b"Upgraded security level!\r\n" + END_LINE + CRLF
        answers = self.new_user_answers()
        lines = [f"Name: {answers[0]}", f"Alias: {answers[1]}", f"Address: {answers[2]}",
                 f"City : {answers[3]}", f"State: {answers[4]}   Zip: {answers[5]}",
                 f"Voice Phone: {answers[6]}", f"Data Phone : {answers[7]}", f"DOB: {answers[8]}",
                 f"Status: {answers[9]}", f"Sex: {answers[10]}", f"Heard of BBS from: {answers[11]}",
                 f"Called BBS for   : {answers[12]}"]
        return (stamp + b"".join(ln.encode() + CRLF for ln in lines) + b"Upgraded security level!\r\n"
                + END_LINE + CRLF)

    def new_user_answers(self):
        return [self.name, f"Nick{self.n}", f"{self.n} Elm Street", "Springfield", "IL",
                f"627{self.n:02}", f"555-000-{self.n:04}", f"555-100-{self.n:04}", "05/17/71",
                "Single", "M", f"Friend {self.n}", f"Files {self.n}"]

    def visiting_answers(self):
        return [f"Board {self.n}", f"555-01{self.n:02}", f"Sysop {self.n}", f"Alias{self.n}", "WWIV",
                "14400", "USR", f"Hello from node {self.n}", "bye"]


def board_layout(tmp_path):
    home = tmp_path / "door"
    home.mkdir()
    write_lines(home / "sysop.ctl", sysop_ctl_lines(runsTriBbs="Y", allowUpgrades="Y",
                                                    newUserLevel="20", visitingSysopLevel="30",
                                                    visitingSysopMinutes="15"))
    for p in SCREENS.iterdir():
        if p.is_file() and not p.name.endswith(".py"):
            (home / p.name).write_bytes(p.read_bytes())
    bbs = tmp_path / "bbs"
    (bbs / "nwork").mkdir(parents=True)
    (bbs / "nwork" / "callers.log").write_bytes(b"")
    return home, bbs, [Node(home, bbs, n) for n in range(1, NODES + 1)]


def start_together(tmp_path, nodes, door_factory, round_=0):
    """Starts every node's door, each held at the same FIFO until all are waiting there."""
    gate = tmp_path / f"gate{round_}"
    os.mkfifo(gate)
    script = 'echo > "$1"; : < "$2"; exec "$3" "$4"'
    doors = []
    ready = [tmp_path / f"ready{round_}-{node.n}" for node in nodes]
    for node, mark in zip(nodes, ready):
        doors.append(door_factory(node, program="/bin/sh",
                                  args=["-c", script, "node", str(mark), str(gate), str(DOOR),
                                        f"../node{node.n}.cfg"]))
    end = time.monotonic() + 30
    while not all(mark.exists() for mark in ready):
        assert time.monotonic() < end, "the nodes did not reach the gate"
        time.sleep(0.02)
    time.sleep(0.2)  # from the ready mark into the blocking open of the gate
    gate_fd = os.open(gate, os.O_WRONLY)  # opens every waiting node's gate at once
    try:
        for door in doors:
            door.wait_caller(PAUSE, timeout=60)
    finally:
        os.close(gate_fd)
    return doors


def run_caller(node, door, together, failures):
    """Node's caller: a form, a comment and the exit, each step begun with the other callers."""
    try:
        door.send(" ")
        door.wait_caller("Quit Tavrins", timeout=30)
        door.pump(0.2)
        together.wait()
        if node.visiting:
            door.send("2")
            door.wait_caller("Visiting Sysop Form", timeout=30)
            answers = node.visiting_answers()
            for a in answers[:-1]:
                door.send(a + "\r")
                door.wait_caller(a, timeout=30)
        else:
            door.send("1")
            answers = node.new_user_answers()
            for i, (label, a) in enumerate(zip(NEW_USER_LABELS, answers)):
                door.wait_caller(label, timeout=30)
                if i < len(answers) - 1:
                    door.send(a + "\r")
        together.wait()  # the records reach forms.dat at the same moment
        door.send(answers[-1] + "\r")
        door.wait_caller("COMPLETED!", timeout=30)
        door.pump(0.2)

        together.wait()
        door.send("3")
        door.wait_caller("of each line!", timeout=30)
        for line in node.comment():
            together.wait()
            door.send(line + "\r")
            door.wait_caller(line, timeout=30)
        door.wait_caller("Saving Comment to Sysop!!!!!", timeout=30)
        door.wait_caller("Quit Tavrins", timeout=30)

        together.wait()  # every node writes DOOR.SYS back and logs its exit at once
        door.send("!")
        door.wait_caller(PAUSE, timeout=30)
        door.send(" ")
        code = door.wait_exit(timeout=60)
        if code != 0:
            failures.append(f"node {node.n} ended with {code}")
    except BaseException as e:  # noqa: BLE001 - reported by the test's own thread
        together.abort()
        failures.append(f"node {node.n}: {e}")


def comment_header(node, date_line):
    return (b"To: Sysop\r\nFrom: " + node.name.encode() + CRLF + date_line + CRLF + b"=" * 62 + CRLF)


def today_line():
    d = datetime.date.today()
    return f"{d.strftime('%A')}, {d.month}/{d.day}/{d.year}".encode()


def test_eight_nodes_at_once_keep_every_record_comment_and_log_line_whole(tmp_path, door_factory):
    home, bbs, nodes = board_layout(tmp_path)
    assert not (home / "forms.dat").exists()
    day_before = today_line()
    doors = start_together(tmp_path, nodes, door_factory)

    together = threading.Barrier(NODES, timeout=90)
    failures = []
    callers = [threading.Thread(target=run_caller, args=(node, door, together, failures))
               for node, door in zip(nodes, doors)]
    for t in callers:
        t.start()
    for t in callers:
        t.join(timeout=300)
    assert not failures, "\n".join(failures)
    day = today_line()
    assert day == day_before, "the date changed during the test; run it again"

    # forms.dat: the header once, then each node's record whole, nothing else.
    forms = (home / "forms.dat").read_bytes()
    assert forms.startswith(FORMS_HEADER)
    records = forms[len(FORMS_HEADER):]
    assert records.count(b"New User Tavrins Data") == 0
    for node in nodes:
        assert records.count(node.record(day)) == 1, f"node {node.n}'s record:\n{records!r}"
    assert len(records) == sum(len(node.record(day)) for node in nodes)

    # comment.txt: every node's header whole, its lines whole and in order, one closing rule each.
    # Comments typed at the same moment share the file line by line: each line goes to disk as
    # it is typed, so that nothing entered is lost when a call ends early.
    comment = (home / "comment.txt").read_bytes()
    assert comment.endswith(CRLF)
    lines = comment[:-2].split(CRLF)
    rule = b"\xc4" * 63
    assert lines.count(rule) == NODES
    rest = comment
    for node in nodes:
        header = comment_header(node, day)
        assert comment.count(header) == 1, f"node {node.n}'s comment header"
        rest = rest.replace(header, b"", 1)
        typed = [ln.encode() for ln in node.comment()]
        mine = [ln for ln in lines if ln.startswith(f"Node {node.n} says ".encode())]
        assert mine == typed
        # Its lines come after its header and before the last closing rule.
        assert comment.index(header) < comment.index(typed[0] + CRLF)
        assert comment.index(typed[-1] + CRLF) < comment.rindex(rule)
    leftover = [ln for ln in rest[:-2].split(CRLF) if ln != rule and not ln.startswith(b"Node ")]
    assert leftover == []

    # The shared caller log: whole lines only, each node's five.
    log = (bbs / "nwork" / "callers.log").read_bytes()
    assert log.endswith(CRLF)
    log_lines = log[:-2].split(CRLF)
    expected = sorted([node.name.encode() + ENTERING for node in nodes]
                      + [FORM_2 if node.visiting else FORM_1 for node in nodes]
                      + [WENT_2 if node.visiting else WENT_1 for node in nodes]
                      + [COMMENTED] * NODES + [EXITED] * NODES)
    assert sorted(log_lines) == expected

    # Each node's DOOR.SYS holds its own caller's new level and minutes, the rest as it was.
    for node in nodes:
        if node.visiting:
            want = node.door_sys_lines(level=30, minutes=node.minutes + 15)
        else:
            want = node.door_sys_lines(level=20)
        got = node.door_sys.read_bytes()
        assert got == b"".join(ln.encode() + CRLF for ln in want), f"node {node.n}'s DOOR.SYS"


def test_nodes_starting_together_on_a_missing_forms_log_write_its_header_once(tmp_path,
                                                                              door_factory):
    home, _, nodes = board_layout(tmp_path)
    for round_ in range(5):
        (home / "forms.dat").unlink(missing_ok=True)
        doors = start_together(tmp_path, nodes, door_factory, round_)
        for door in doors:
            assert door.terminate() == 0
        forms = (home / "forms.dat").read_bytes()
        assert forms == FORMS_HEADER, f"round {round_}: {forms!r}"
