"""Links and odd files where the door's files should be: a link another local user planted, a
device, a DOOR.SYS swapped during the call, a DOOR.SYS left from another call, and a drop file
of 256 MiB. The door must refuse what it did not expect and touch nothing behind it."""
import os
import time

import pytest

from doorlib import CRLF, door_sys_lines, write_lines
from faultlib import F7
from netlib import HeadlessDoor, TelnetCaller, telnet_pair

NOBODY = 65534
PAUSE = "Hit Space To Continue"
NO_WRITE_BACK = "No DOOR.SYS beside DOOR32.SYS: the security level was not written back."
SECRET = b"root:$6$not-for-callers:19000:0:99999:7:::\r\n"


def crlf(lines):
    return b"".join(ln.encode("cp437") + CRLF for ln in lines)


def plant(link, target, owner=NOBODY):
    """A link as another local user leaves it (owner nobody), in a directory that user may write."""
    if link.exists() or link.is_symlink():
        link.unlink()
    link.symlink_to(target)
    os.lchown(link, owner, owner)
    link.parent.chmod(0o777)


def to_menu(door):
    door.wait_caller(PAUSE, timeout=15)
    door.send(" ")
    door.wait_caller("Quit Tavrins")
    door.pump(0.3)


def new_user_form(door):
    door.send("1")
    door.wait_caller("Name:")
    door.send("x\r" * 13)
    door.wait_caller("Quit Tavrins")


def write_comment(door):
    door.send("3")
    door.wait_caller("of each line!")
    door.send("a line for the sysop\r\r")
    door.wait_caller("Saving Comment to Sysop!!!!!")
    door.wait_caller("Quit Tavrins")


def quit_with_more_minutes(door):
    """The sysop gives five minutes, so that the write-back has a change to write."""
    door.key(F7)
    door.wait_sysop("Time Left : 50")
    door.send("!")


def run_call(door, steps):
    """The caller's steps as far as the door lets them go; then the exit code."""
    try:
        to_menu(door)
        steps(door)
        door.send("!")
        door.pump(0.5)
        door.send(" ")  # past the goodbye screen's pause, where there is one
    except AssertionError:
        if door.child.isalive():
            raise
    return door.wait_exit()


@pytest.fixture
def outside(tmp_path_factory):
    """A directory outside the board, holding a file no caller should reach."""
    d = tmp_path_factory.mktemp("outside")
    (d / "shadow").write_bytes(SECRET)
    (d / "forms.dat").write_bytes(crlf(["New User Tavrins Data.........", "", "-" * 75]))
    return d


def prepared(board):
    board.sysop_ctl(allowUpgrades="Y", runsTriBbs="Y")
    board.door_sys()
    board.screens()
    return board


# (what, the link's place on the board, its target in outside/, the caller's steps)
PLANTED = [
    ("comment.txt", lambda b: b.root / "comment.txt", "shadow", write_comment),
    ("forms.dat", lambda b: b.root / "forms.dat", "forms.dat", new_user_form),
    ("caller log", lambda b: b.bbs / "nwork" / "callers.log", "shadow", lambda door: None),
]


@pytest.mark.parametrize("where, target, steps", [c[1:] for c in PLANTED],
                         ids=[c[0] for c in PLANTED])
def test_a_link_planted_by_another_user_is_refused_and_its_target_untouched(
        board, door_factory, outside, where, target, steps):
    prepared(board)
    link = where(board)
    plant(link, outside / target)
    before = (outside / target).read_bytes()
    door = door_factory(board)
    assert run_call(door, steps) == 5
    assert "Runtime error 5" in door.sysop.text()
    assert (outside / target).read_bytes() == before
    assert os.readlink(link) == str(outside / target)


def test_a_link_to_a_terminal_is_no_file_even_from_the_doors_own_user(board, door_factory):
    """comment.txt leading to a terminal (here one whose other side the test reads): refused as
    no file, and not a byte reaches that terminal."""
    prepared(board)
    master, slave = os.openpty()
    try:
        plant(board.root / "comment.txt", os.ttyname(slave), owner=0)
        door = door_factory(board)
        assert run_call(door, write_comment) == 5
        assert "Runtime error 5" in door.sysop.text()
        os.set_blocking(master, False)
        try:
            got = os.read(master, 4096)
        except BlockingIOError:
            got = b""
        assert got == b""
    finally:
        os.close(master)
        os.close(slave)


def test_a_screen_through_a_planted_link_is_not_shown(board, door_factory, outside):
    prepared(board)
    plant(board.root / "goodbyeg.scr", outside / "shadow")
    door = door_factory(board)
    assert run_call(door, lambda door: None) == 0
    assert "not-for-callers" not in door.caller.text()
    assert b"not-for-callers" not in bytes(door.caller.raw)


@pytest.mark.parametrize("name", ["comment.txt", "callers.log"])
def test_a_link_of_the_doors_own_user_still_leads_to_its_file(board, door_factory, outside,
                                                             name):
    """How a sysop shares one file between node directories: the link is the door's user's own,
    so it is followed even in a directory others may write."""
    prepared(board)
    shared = outside / name
    shared.write_bytes(b"")
    link = board.root / name if name == "comment.txt" else board.bbs / "nwork" / name
    plant(link, shared, owner=os.geteuid())
    door = door_factory(board)
    assert run_call(door, write_comment) == 0
    assert b"a line for the sysop\r\n" in shared.read_bytes() or name == "callers.log"
    if name == "callers.log":
        assert b"User has entered a comment." in shared.read_bytes()
    assert link.is_symlink()


def swap_for_planted_link(board, outside):
    plant(board.bbs / "DOOR.SYS", outside / "DOOR.SYS")


def swap_for_own_link(board, outside):
    plant(board.bbs / "DOOR.SYS", outside / "DOOR.SYS", owner=0)


def swap_for_another_file(board, outside):
    other = board.bbs / "other.sys"
    other.write_bytes((outside / "DOOR.SYS").read_bytes())
    os.rename(other, board.bbs / "DOOR.SYS")


SWAPS = [swap_for_planted_link, swap_for_own_link, swap_for_another_file]


@pytest.mark.parametrize("swap", SWAPS, ids=["planted link", "the door's own link", "another file"])
def test_a_door_sys_swapped_during_the_call_is_refused_and_nothing_written(
        board, door_factory, outside, swap):
    prepared(board)
    sixty = b"".join(b"line %d of another file\r\n" % n for n in range(1, 61))
    (outside / "DOOR.SYS").write_bytes(sixty)
    door = door_factory(board)
    to_menu(door)
    swap(board, outside)
    in_place = (board.bbs / "DOOR.SYS").read_bytes()
    quit_with_more_minutes(door)
    assert door.wait_exit(timeout=10) == 5
    assert "Runtime error 5" in door.sysop.text()
    assert (outside / "DOOR.SYS").read_bytes() == sixty
    assert (board.bbs / "DOOR.SYS").read_bytes() == in_place
    for d in (board.bbs, outside):
        assert not [p.name for p in d.iterdir() if p.name.startswith(".tavrin-")]


def vm_hwm_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise AssertionError("no VmHWM")


def wait_for_line(door, timeout=15):
    """Until the door has opened the caller's line: a look at the caller's side before that
    reads end of file (no slave open yet), which a slow start-up (a sanitizer build reading the
    drop file) would otherwise run into."""
    console = os.readlink(f"/proc/{door.child.pid}/fd/0")
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        fds = f"/proc/{door.child.pid}/fd"
        try:
            names = [os.readlink(f"{fds}/{n}") for n in os.listdir(fds)]
        except OSError:
            names = []
        if any(n.startswith("/dev/pts/") and n != console for n in names):
            return
        time.sleep(0.01)
    raise AssertionError("the door never opened the caller's line")


def test_a_drop_file_of_256_mib_costs_no_memory(board, door_factory):
    """DOOR.SYS with the board's 52 lines and then a sparse tail to 256 MiB: read at start-up
    and again by the write-back, at the door's usual peak memory."""
    prepared(board)
    with open(board.bbs / "DOOR.SYS", "r+b") as f:
        f.truncate(256 << 20)
    door = door_factory(board)
    wait_for_line(door)
    to_menu(door)
    quit_with_more_minutes(door)
    door.wait_caller(PAUSE)  # the goodbye screen: the write-back is done
    peak = vm_hwm_kib(door.child.pid)
    door.send(" ")
    assert door.wait_exit() == 0
    print(f"\npeak RSS with a 256 MiB DOOR.SYS: {peak} KiB")
    assert (board.bbs / "DOOR.SYS").read_bytes() == crlf(door_sys_lines(l19="50"))
    if os.environ.get("ASAN_OPTIONS") is None:  # a sanitizer's shadow memory is no measure
        assert peak < 4096


def door32_lines(handle):
    return ["2", str(handle), "38400", "Test BBS 1.0", "7", "John Caller", "Johnny", "10", "45",
            "1", "1"]


DAY = 24 * 3600
# (what, DOOR.SYS line 10, its age in seconds, whether the write-back rewrites it)
BESIDE_DOOR32 = [
    ("another caller's, a day old", "Mary Other", DAY, False),
    ("the same caller's, a day old", "John Caller", DAY, False),
    ("another caller's, just written", "Mary Other", 0, False),
    ("this call's, case and blanks aside", "  JOHN caller ", 30, True),
]


@pytest.mark.parametrize("caller, age, rewritten", [c[1:] for c in BESIDE_DOOR32],
                         ids=[c[0] for c in BESIDE_DOOR32])
def test_a_door_sys_beside_door32_sys_is_rewritten_only_when_it_is_this_calls(
        board, caller, age, rewritten):
    board.door_cfg(kind="DOOR32")
    board.sysop_ctl(allowUpgrades="Y", runsTriBbs="Y")
    board.screens()
    door_sys = board.door_sys(l10=caller, l19="99")
    old = door_sys.read_bytes()
    then = time.time() - age
    os.utime(door_sys, (then, then))
    caller_fd, door_fd = telnet_pair()
    write_lines(board.bbs / "DOOR32.SYS", door32_lines(door_fd))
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
    if rewritten:
        assert door_sys.read_bytes() == crlf(door_sys_lines(l10=caller, l19="45"))
        assert NO_WRITE_BACK.encode() not in door.stderr
    else:
        assert door_sys.read_bytes() == old
        assert NO_WRITE_BACK.encode() in door.stderr
