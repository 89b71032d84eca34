"""Faults during a call: the caller hanging up or the board's signals at every kind of prompt,
the door killed in a comment, a full disk, read-only files and a drop-file directory that goes
away. The door must end quickly, with what the caller entered on disk and nothing else harmed."""
import os
import pathlib
import re
import select
import shutil
import signal
import subprocess
import time

import pytest

from doorlib import CRLF, Terminal, door_sys_lines, run_headless
from faultlib import F7, F10, hang_up_and_time

ENTER = "John Caller is Entering New User Tavrins Door.........."
COMMENT_LOG = "User has entered a comment.  Please check VORK for your mail!"
FORMS_HEADER = ["New User Tavrins Data.........", "", "-" * 75]
PAGE_PROMPT = "<S>top, <N>onstop, <ENTER> to continue"


def crlf(lines):
    return b"".join((ln.encode("cp437") if isinstance(ln, str) else ln) + CRLF for ln in lines)


def start(board, door_factory, **door_sys):
    board.door_sys(**door_sys)
    board.screens()
    (board.root / "forms.dat").write_bytes(crlf(FORMS_HEADER))
    door = door_factory(board)
    door.wait_caller("Hit Space To Continue", timeout=15)
    door.send(" ")
    door.wait_caller("Quit Tavrins")
    door.pump(0.3)
    return door


def comment_header_lines(data):
    return data.split(CRLF)[:4]


# Each prompt kind: gets the door there and returns what must be on disk afterwards, as
# {file: exact bytes} for the door's directory (None: the file must not exist) and the log.
def at_menu(door, board):
    # A whole comment first, so there is something entered to keep.
    door.send("3")
    door.wait_caller("├───┼")
    door.send("kept line\r\r")
    door.wait_caller("Quit Tavrins", timeout=10)
    door.pump(0.3)
    return {"comment": [b"kept line", b"", b"\xc4" * 63], "log": [ENTER, COMMENT_LOG]}


def at_form_field(door, board):
    door.send("1")
    for label, text in [("Name:", "John Caller"), ("Alias:", "Johnny"), ("Address:", None)]:
        door.wait_caller(label)
        if text:
            door.send(text + "\r")
    door.send("12 Elm")  # typed, not entered
    door.pump(0.3)
    # A form reaches forms.dat only when its last answer is in.
    return {"forms": crlf(FORMS_HEADER), "log": [ENTER]}


def at_comment_line(door, board):
    door.send("3")
    door.wait_caller("├───┼")
    door.send("first line\rsecond line\r")
    door.wait_caller("second line")
    door.send("third, not ent")
    door.wait_caller("third, not ent")
    return {"comment": [b"first line", b"second line"], "log": [ENTER, COMMENT_LOG]}


def at_paging_prompt(door, board):
    (board.root / "help.txt").write_bytes(b"".join(b"help line %d\r\n" % n for n in range(1, 31)))
    door.send("h")
    door.wait_caller(PAGE_PROMPT)
    return {"log": [ENTER]}


def at_chat(door, board):
    door.key(F10)
    door.wait_sysop(" Chat Mode ", timeout=5)
    door.send("hello sysop")
    door.wait_sysop("hello sysop", timeout=5)
    return {"log": [ENTER]}


PROMPTS = [("menu", at_menu), ("form field", at_form_field), ("comment line", at_comment_line),
           ("paging prompt", at_paging_prompt), ("chat", at_chat)]


def check_kept(board, kept):
    assert board.caller_log() == crlf(kept["log"])
    if "forms" in kept:
        assert board.file("forms.dat") == kept["forms"]
    if "comment" in kept:
        comment = board.file("comment.txt")
        assert comment_header_lines(comment)[0] == b"To: Sysop"
        assert comment.split(CRLF)[4:] == kept["comment"] + [b""]


def send_signal(signo):
    def fault(door):
        started = time.monotonic()
        door.child.kill(signo)
        while door.child.isalive() and time.monotonic() - started < 5:
            door.pump(0.01)
        took = time.monotonic() - started
        return door.wait_exit(timeout=5), took
    return fault


FAULTS = [("carrier loss", hang_up_and_time), ("SIGHUP", send_signal(signal.SIGHUP)),
          ("SIGTERM", send_signal(signal.SIGTERM))]


@pytest.mark.parametrize("prompt, reach", PROMPTS, ids=[p[0] for p in PROMPTS])
@pytest.mark.parametrize("fault_name, fault", FAULTS, ids=[f[0] for f in FAULTS])
def test_a_fault_at_a_prompt_ends_the_door_quickly_keeping_what_was_entered(
        board, door_factory, prompt, reach, fault_name, fault):
    door = start(board, door_factory)
    kept = reach(door, board)
    code, took = fault(door)
    # The time is a figure for the record; the fault helpers' exit waits bound a hang.
    print(f"\n{fault_name} at the {prompt}: exit {code} after {took * 1000:.0f} ms")
    assert code == 0
    check_kept(board, kept)
    if fault_name != "SIGTERM":
        assert "Loss of Carrier Detected!  Returning to BBS!" in door.sysop.text()
        assert b"exited" not in board.caller_log()


def test_sigkill_during_a_comment_keeps_the_lines_entered(board, door_factory):
    door = start(board, door_factory)
    kept = at_comment_line(door, board)
    door.child.kill(signal.SIGKILL)
    door.child.wait()
    assert door.child.signalstatus == signal.SIGKILL
    check_kept(board, kept)


# Files the door cannot write.

def snapshot(board):
    files = {}
    for path in sorted(board.root.rglob("*")):
        if path.is_symlink():
            files[str(path)] = ("link", os.readlink(path))
        elif path.is_file():
            files[str(path)] = path.read_bytes()
    return files


def new_user_form(door):
    door.send("1")
    door.wait_caller("Name:")
    door.send("x\r" * 13)


def comment(door):
    door.send("3")


def quit_door(door):
    """Quits after the sysop has given five minutes, so the write-back has a change to write
    (a DOOR.SYS that already says it all is left alone)."""
    door.key(F7)
    door.wait_sysop("Time Left : 50")
    door.send("!")


def doors_file(board, name):
    return {"forms.dat": board.root / "forms.dat", "comment.txt": board.root / "comment.txt",
            "callers.log": board.bbs / "nwork" / "callers.log",
            "DOOR.SYS": board.bbs / "DOOR.SYS"}[name]


# (file, what makes the door write it, whether the fault is set at the menu (else before the
# door starts), the caller-log line written just before the failing write)
WRITTEN_FILES = [
    ("forms.dat", None, False, None),  # start-up creates it when it cannot be written
    ("forms.dat", new_user_form, True, None),
    ("comment.txt", comment, True, COMMENT_LOG),
    ("callers.log", None, False, None),
    ("DOOR.SYS", quit_door, True, None),
]
IDS = ["forms.dat at start-up", "forms.dat", "comment.txt", "callers.log", "DOOR.SYS"]


def run_until_failure(board, door_factory, name, spoil, trigger, at_menu, logged, env=None):
    target = doors_file(board, name)
    if not at_menu:
        spoil(target)
    door = door_factory(board, env=env)
    if at_menu:
        door.wait_caller("Hit Space To Continue", timeout=15)
        door.send(" ")
        door.wait_caller("Quit Tavrins")
        door.pump(0.3)
        spoil(target)
    before = snapshot(board)
    if trigger:
        trigger(door)
    code = door.wait_exit(timeout=10)
    if logged:
        log = str(board.bbs / "nwork" / "callers.log")
        before[log] += logged.encode() + CRLF
    return door, code, before


def prepare(board, **sysop):
    board.sysop_ctl(**sysop)
    board.door_sys()
    board.screens()
    (board.root / "forms.dat").write_bytes(crlf(FORMS_HEADER))


def link_to_dev_full(target):
    if target.exists():
        target.unlink()
    target.symlink_to("/dev/full")


@pytest.mark.parametrize("name, trigger, at_menu, logged",
                         [f for f in WRITTEN_FILES if f[0] != "DOOR.SYS"],
                         ids=[i for i, f in zip(IDS, WRITTEN_FILES) if f[0] != "DOOR.SYS"])
def test_a_full_disk_stops_the_door_with_101_and_harms_nothing_else(
        board, door_factory, write_fails_shim, tmp_path_factory, name, trigger, at_menu, logged):
    prepare(board)
    flags = tmp_path_factory.mktemp("flags")

    def fill_disk(target):
        if name == "forms.dat" and not at_menu:
            target.unlink()  # made at start-up, on the full disk
        (flags / "full").write_text("")

    env = {"LD_PRELOAD": str(write_fails_shim), "TAVRIN_FAIL_WRITE": "/" + name,
           "TAVRIN_FAIL_DIR": str(flags)}
    door, code, before = run_until_failure(board, door_factory, name, fill_disk, trigger,
                                           at_menu, logged, env=env)
    assert code == 101
    assert "Runtime error 101" in door.sysop.text()
    assert snapshot(board) == before
    assert (board.bbs / "DOOR.SYS").read_bytes() == crlf(door_sys_lines())


@pytest.fixture
def small_disk(tmp_path):
    """A 256 KiB tmpfs; skipped where mounting is not allowed."""
    mount = tmp_path / "disk"
    mount.mkdir()
    r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", str(mount)],
                       capture_output=True)
    if r.returncode != 0:
        pytest.skip(f"cannot mount a tmpfs: {r.stderr.decode(errors='replace').strip()}")
    yield mount
    subprocess.run(["umount", "-l", str(mount)], capture_output=True)


def fill(directory):
    fd = os.open(directory / "filler", os.O_WRONLY | os.O_CREAT)
    try:
        while True:
            os.write(fd, b"\0" * 4096)
    except OSError:
        pass
    finally:
        os.close(fd)


def test_a_full_disk_at_the_write_back_leaves_door_sys_whole(board, door_factory, small_disk):
    prepare(board)
    shutil.copytree(board.bbs, small_disk / "bbs")
    board.bbs = small_disk / "bbs"
    board.door_cfg(path=str(board.bbs) + "/")
    door = door_factory(board)
    door.wait_caller("Hit Space To Continue", timeout=15)
    door.send(" ")
    door.wait_caller("Quit Tavrins")
    door.pump(0.3)
    fill(small_disk)
    log_before = board.caller_log()
    quit_door(door)
    assert door.wait_exit(timeout=10) == 101
    assert "Runtime error 101" in door.sysop.text()
    assert (board.bbs / "DOOR.SYS").read_bytes() == crlf(door_sys_lines())
    assert board.caller_log() == log_before
    assert sorted(p.name for p in board.bbs.iterdir()) == ["DOOR.SYS", "nwork"]


def test_a_door_sys_linked_to_dev_full_is_no_drop_file_to_rewrite(board, door_factory):
    """The write-back reads DOOR.SYS before it writes: a device there is refused as no file
    (access denied) and the link is left as it was."""
    prepare(board)
    door, code, before = run_until_failure(board, door_factory, "DOOR.SYS", link_to_dev_full,
                                           quit_door, True, None)
    assert code == 5
    assert snapshot(board) == before


def make_read_only(target):
    if not target.exists():
        target.write_bytes(crlf(["To: Sysop", "From: Jane", "older comment"]))
    target.chmod(0o444)


@pytest.mark.parametrize("name, trigger, at_menu, logged", WRITTEN_FILES, ids=IDS)
def test_a_read_only_file_stops_the_door_with_5(board, door_factory, name, trigger, at_menu,
                                                logged):
    prepare(board)
    door, code, before = run_until_failure(board, door_factory, name, make_read_only, trigger,
                                           at_menu, logged)
    assert code == 5
    assert "Runtime error 5" in door.sysop.text()
    assert snapshot(board) == before


def test_a_drop_file_directory_that_vanishes_stops_the_door_at_the_write_back(board, door_factory):
    prepare(board)
    door = start(board, door_factory)
    gone = board.root / "bbs.gone"
    board.bbs.rename(gone)
    door.send("!")
    code = door.wait_exit(timeout=10)
    assert code == 3  # path not found
    assert "Runtime error 3" in door.sysop.text()
    assert (gone / "DOOR.SYS").read_bytes() == crlf(door_sys_lines())
    assert not board.bbs.exists()


def _cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def _console_pty():
    """A terminal for the local screen that is not the door's controlling terminal, so its
    hang-up sends no SIGHUP: the door only sees it go. The test keeps its own slave descriptor
    open until it hangs up, or reading the master could fail before the door has opened it."""
    master, slave = os.openpty()
    return master, slave, Terminal(master, "utf-8"), os.ttyname(slave)


def _hang_up_console(master, slave):
    os.close(slave)
    os.close(master)


@pytest.mark.parametrize("controlling", [False, True],
                         ids=["TAVRIN_CONSOLE terminal", "controlling terminal"])
def test_the_sysop_terminal_hanging_up_leaves_the_caller_served(board, door_factory, controlling):
    """Whether the door only sees the terminal go, or also gets the SIGHUP the kernel sends when
    it was the door's controlling terminal, the caller on a line of their own is served on."""
    board.door_sys()
    board.screens()
    if controlling:
        door = door_factory(board)
        local = door.sysop
    else:
        master, slave, local, name = _console_pty()
        door = door_factory(board, env={"TAVRIN_CONSOLE": name, "TERM": "xterm"})
    end = time.monotonic() + 15
    while "Hit Space To Continue" not in local.text() and time.monotonic() < end:
        local.pump(0.1)
        door.pump(0.01)
    assert "Hit Space To Continue" in local.text()
    if controlling:
        # The pty's master goes (pexpect keeps its descriptor number, now on /dev/null).
        null = os.open(os.devnull, os.O_RDWR)
        os.dup2(null, door.child.child_fd)
        os.close(null)
        door.sysop.closed = True
    else:
        _hang_up_console(master, slave)
    door.wait_caller("Hit Space To Continue", timeout=15)
    door.send(" ")
    door.wait_caller("Quit Tavrins")
    # Waiting at the menu with the terminal gone must not spin on it.
    before = _cpu_seconds(door.child.pid)
    door.pump(2.0)
    assert _cpu_seconds(door.child.pid) - before < 0.5
    door.send("!")
    door.wait_caller("Thank you for calling!")
    door.send(" ")
    assert door.wait_exit() == 0
    assert board.caller_log().endswith(crlf(["Caller Has exited New User Tavrins   by: Osprell"]))


def test_a_local_logon_with_no_keyboard_fails_instead_of_waiting(board, door_factory):
    board.door_cfg()
    message = "No local keyboard for a local logon!"
    code, _, err = run_headless(board, ["door.cfg", "/L"])
    assert (code, message in err.decode("utf-8", "replace")) == (0, True)

    master, slave, local, name = _console_pty()
    door = door_factory(board, args=("door.cfg", "/L"), caller=False,
                        env={"TAVRIN_CONSOLE": name, "TERM": "xterm"})
    end = time.monotonic() + 15
    while "Please enter your name:" not in local.text() and time.monotonic() < end:
        local.pump(0.1)
    assert "Please enter your name:" in local.text()
    _hang_up_console(master, slave)
    assert door.wait_exit() == 0
    door.child.close()


def test_sigterm_ends_the_door_while_the_caller_holds_output_with_xoff(board, door_factory):
    door = start(board, door_factory)
    door.send(b"\x13")
    door.pump(0.3)
    door.child.kill(signal.SIGTERM)
    assert door.wait_exit(timeout=5) == 0


def test_sigterm_while_a_screen_file_is_sent_ends_the_door_without_sending_it_again(board,
                                                                                   door_factory):
    """The end may come in the middle of a block of the file: what was sent is not sent twice,
    and a caller holding output with XOFF does not hold the exit up."""
    line = b"\x1b[1;31m" + b"\xdb" * 70 + b"\x1b[0m"
    board.door_sys()
    board.screens()
    (board.root / "infologo.scr").write_bytes(b"".join(b"%06d" % n + line + CRLF
                                                       for n in range(100_000)))
    door = door_factory(board)
    door.wait_caller("Hit Space To Continue", timeout=15)
    door.send(" ")
    fd = door.caller_master
    wire = bytearray()
    end = time.monotonic() + 15
    while wire.count(line) < 2000 and time.monotonic() < end:
        if select.select([fd], [], [], 0.05)[0]:
            wire += os.read(fd, 65536)
    assert wire.count(line) >= 2000, "the screen file did not start"
    door.send(b"\x13")
    time.sleep(0.3)
    door.child.kill(signal.SIGTERM)
    end = time.monotonic() + 10
    while door.child.isalive() and time.monotonic() < end:
        door.sysop.pump(0.05)
        while select.select([fd], [], [], 0)[0]:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            wire += chunk
    assert not door.child.isalive(), "SIGTERM did not end the door during the screen file"
    numbers = re.findall(rb"(\d{6})\x1b\[1;31m", bytes(wire))
    assert numbers == [b"%06d" % n for n in range(len(numbers))], "a part of the file went twice"
    assert door.wait_exit(timeout=5) == 0


@pytest.fixture(scope="module")
def read_fails_shim(tmp_path_factory):
    """The shim in shims/read_fails.c, built for this run."""
    out = tmp_path_factory.mktemp("shim") / "read_fails.so"
    source = pathlib.Path(__file__).parent / "shims" / "read_fails.c"
    compiler = shutil.which("cc") or "gcc"
    subprocess.run([compiler, "-shared", "-fPIC", "-O1", "-o", str(out), str(source), "-ldl"],
                   check=True)
    return out


@pytest.mark.parametrize("held", [False, True], ids=["caller reading", "XOFF and SIGTERM"])
def test_a_screen_file_that_fails_to_read_stops_with_its_error_whatever_ends_the_last_send(
        board, door_factory, tmp_path, read_fails_shim, held):
    """The lines read before the fault still go to the caller. A caller holding them with XOFF,
    and the board's SIGTERM that frees that send, must not turn the failure into a clean end."""
    flags = tmp_path / "flags"
    flags.mkdir()
    board.door_sys()
    board.screens()
    (board.root / "help.txt").write_bytes(b"help line 1\r\nhelp line 2\r\n")
    env = {"LD_PRELOAD": str(read_fails_shim), "TAVRIN_FAIL_READ": "help.txt",
           "TAVRIN_FAIL_DIR": str(flags)}
    door = door_factory(board, env=env)
    door.wait_caller("Hit Space To Continue", timeout=15)
    door.send(" ")
    door.wait_caller("Quit Tavrins")
    door.pump(0.3)
    door.send("h")
    end = time.monotonic() + 10
    while not (flags / "in_read").exists():
        assert time.monotonic() < end, "help.txt was not read a second time"
        door.pump(0.05)
    if held:
        door.send(b"\x13")
        time.sleep(0.2)
    (flags / "go").write_text("")
    if held:
        door.pump(1.0)
        door.child.kill(signal.SIGTERM)
    else:
        door.wait_caller("help line 2")
    assert door.wait_exit(timeout=10) == 100
    assert "Runtime error 100" in door.sysop.text()


def test_sigterm_is_acted_on_while_the_caller_floods_the_line(board, door_factory):
    """Input that never pauses, from a caller who also reads everything at once, must not put off
    the board's signal until an idle moment that never comes."""
    import threading
    door = start(board, door_factory)
    door.send("3")
    door.wait_caller("├───┼")
    stop = threading.Event()
    fd = door.caller_master

    def flood():
        while not stop.is_set():
            try:
                os.write(fd, b"x" * 16)
            except OSError:
                return

    def drain():
        while not stop.is_set():
            try:
                if select.select([fd], [], [], 0.05)[0] and not os.read(fd, 65536):
                    return
            except OSError:
                return

    threads = [threading.Thread(target=f, daemon=True) for f in (flood, drain)]
    for t in threads:
        t.start()
    try:
        time.sleep(0.5)
        door.child.kill(signal.SIGTERM)
        end = time.monotonic() + 10
        while door.child.isalive() and time.monotonic() < end:
            door.sysop.pump(0.05)
        assert not door.child.isalive(), "SIGTERM was not acted on during the flood"
    finally:
        stop.set()
        for t in threads:
            t.join(timeout=5)
    assert door.wait_exit(timeout=5) == 0
