"""The raised level on its way back to boards that read no DOOR.SYS: MODUSER.DAT, the sysop's
level command (arguments, environment, failures, a hang, a name no shell may touch) and the
Envy recipe against a real SQLite database."""
import json
import os
import subprocess
import time
from pathlib import Path

import pytest

from doorlib import CRLF, REPO, door_sys_lines

RECIPES = REPO / "examples" / "level-commands"
EMPTY_MODUSER_LINES = b"\r\n" * 6  # lines 3 to 8: nothing to change

# (the label the ANSI form shows, the answer)
NEW_USER = [
    ("Name:", "John Caller"), ("Alias:", "Johnny"), ("Address:", "12 Elm Street"),
    ("City:", "Springfield"), ("State:", "IL"), ("ZipCode:", "62701"),
    ("Voice Phone:", "555-123-4567"), ("Data Phone:", "555-765-4321"), ("BirthDate:", "05/17/71"),
    ("Marital Status (Married", "Single"), ("Your Sex (M/F):", "M"),
    ("Where di you hear", "A friend"), ("What did you call this bbs for? (", "Files"),
]
VISITING_SYSOP_ANSWERS = ["Night Owl BBS", "555-0100", "Bob Owl", "Owl", "WWIV", "14400", "USR",
                          "Nice door", "bye"]
# A name for the shell to mangle if it ever saw one: blanks, both quotes, ; and $( ).
HOSTILE_NAME = "Jo \"Q\" O'Brien; touch pwned $(touch pwned2)"


def to_menu(door):
    door.wait_caller("Hit Space To Continue", timeout=15)
    door.send(" ")
    door.wait_caller("Quit Tavrins")


def fill(door, choice, answers):
    door.send(choice)
    for text in answers:
        door.send(text + "\r")
        door.wait_caller(text)
    door.wait_caller("COMPLETED!", timeout=10)


def new_user_form(door):
    door.send("1")
    for label, text in NEW_USER:
        door.wait_caller(label)
        door.send(text + "\r")
    door.wait_caller("COMPLETED!", timeout=15)


def leave(door, timeout=15.0):
    door.send("!")
    door.wait_caller("Hit Space To Continue", timeout=timeout)  # the goodbye screen
    door.send(" ")
    door.wait_caller("New User Tavrins v5.0")
    return door.wait_exit()


def start(board, door_factory, env=None, **door_sys):
    board.screens()
    board.door_sys(**{"l15": "10", "l19": "45", **door_sys})
    return door_factory(board, env=env)


def moduser(board):
    return (board.bbs / "MODUSER.DAT").read_bytes()


def sysop_said(door):
    """What the door wrote on the sysop's terminal, copies on standard error included."""
    return bytes(door.sysop.raw).decode("utf-8", "replace")


# --- MODUSER.DAT --------------------------------------------------------------------------------

def test_moduser_after_the_new_user_form(board, door_factory):
    door = start(board, door_factory, env={"TAVRIN_WRITEBACK": "moduser"})
    before = (board.bbs / "DOOR.SYS").read_bytes()
    to_menu(door)
    new_user_form(door)
    assert leave(door) == 0
    # Credits 0, level 20, nothing else changed, no minutes added.
    assert moduser(board) == b"0\r\n20\r\n" + EMPTY_MODUSER_LINES + b"0\r\n"
    # Without doorsys in the list DOOR.SYS stays the board's.
    assert (board.bbs / "DOOR.SYS").read_bytes() == before
    assert b"Security level 20 sent to MODUSER.DAT.\r\n" in board.caller_log()
    assert sorted(p.name for p in board.bbs.iterdir()) == ["DOOR.SYS", "MODUSER.DAT", "nwork"]


def test_moduser_goes_inside_a_drop_file_directory_named_without_its_separator(board, door_factory):
    board.door_cfg(path=str(board.bbs))
    door = start(board, door_factory, env={"TAVRIN_WRITEBACK": "moduser"})
    to_menu(door)
    new_user_form(door)
    assert leave(door) == 0
    assert moduser(board) == b"0\r\n20\r\n" + EMPTY_MODUSER_LINES + b"0\r\n"


def test_moduser_after_the_visiting_sysop_form_with_its_minutes(board, door_factory):
    door = start(board, door_factory, env={"TAVRIN_WRITEBACK": " DoorSys , MODUSER "})
    to_menu(door)
    fill(door, "2", VISITING_SYSOP_ANSWERS)
    door.wait_sysop("Time Left : 60")
    assert leave(door) == 0
    assert moduser(board) == b"0\r\n30\r\n" + EMPTY_MODUSER_LINES + b"15\r\n"
    lines = (board.bbs / "DOOR.SYS").read_bytes().split(CRLF)
    assert lines[14] == b"30" and lines[18] == b"60"
    log = board.caller_log().split(CRLF)
    went = b"Security level 30 (+15 minutes) sent to DOOR.SYS, MODUSER.DAT."
    assert log[-3:] == [went, b"Caller Has exited New User Tavrins   by: Osprell", b""]
    assert "Security level 30 (+15 minutes) sent to DOOR.SYS, MODUSER.DAT." in sysop_said(door)


def test_the_sysops_time_keys_count_as_minutes_added(board, door_factory):
    door = start(board, door_factory, env={"TAVRIN_WRITEBACK": "moduser"})
    to_menu(door)
    door.key("\x1b[17~")  # F6 takes five minutes
    door.wait_sysop("Time Left : 40")
    assert leave(door) == 0
    # The level stayed; the minutes went down.
    assert moduser(board) == b"0\r\n10\r\n" + EMPTY_MODUSER_LINES + b"-5\r\n"


def test_no_moduser_and_no_command_when_nothing_changed(board, door_factory, tmp_path):
    marker = tmp_path / "ran"
    command = tmp_path / "level-cmd"
    command.write_text(f"#!/bin/sh\ntouch '{marker}'\n")
    command.chmod(0o755)
    door = start(board, door_factory,
                 env={"TAVRIN_WRITEBACK": "doorsys,moduser", "TAVRIN_LEVEL_COMMAND": str(command)})
    to_menu(door)
    assert leave(door) == 0
    assert not (board.bbs / "MODUSER.DAT").exists()
    assert not marker.exists()
    assert b"Security level" not in board.caller_log()


def test_a_link_at_moduser_dat_is_replaced_not_followed(board, door_factory, tmp_path):
    victim = tmp_path / "victim"
    victim.write_bytes(b"keep me\n")
    (board.bbs / "MODUSER.DAT").symlink_to(victim)
    door = start(board, door_factory, env={"TAVRIN_WRITEBACK": "moduser"})
    to_menu(door)
    new_user_form(door)
    assert leave(door) == 0
    assert victim.read_bytes() == b"keep me\n"
    assert not (board.bbs / "MODUSER.DAT").is_symlink()
    assert moduser(board).startswith(b"0\r\n20\r\n")


def test_a_misspelt_writeback_list_stops_the_start(board, door_factory):
    door = start(board, door_factory, env={"TAVRIN_WRITEBACK": "doorsys,modsuer"})
    door.wait_sysop('TAVRIN_WRITEBACK: no write-back is called "modsuer"')
    assert door.wait_exit() == 0
    assert not (board.bbs / "MODUSER.DAT").exists()


# --- the level command --------------------------------------------------------------------------

RECORDER = """#!/usr/bin/python3
import json, os, sys
fds = sorted(int(f) for f in os.listdir("/proc/self/fd"))
json.dump({
    "argv": sys.argv[1:],
    "env": {k: v for k, v in os.environ.items() if k.startswith("TAVRIN_")},
    "fds": {str(fd): os.readlink(f"/proc/self/fd/{fd}") for fd in fds if fd <= 2},
    "fd_count": len(fds),
    "cwd": os.getcwd(),
}, open(os.environ["RECORD_TO"], "w"))
print("recorder says hello")
print("recorder complains", file=sys.stderr)
"""


def command_dir(tmp_path, name, text):
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir(exist_ok=True)
    path = bin_dir / name
    path.write_text(text, encoding="utf-8")
    path.chmod(0o755)
    return bin_dir


def path_with(bin_dir):
    return f"{bin_dir}:{os.environ.get('PATH', '/usr/bin:/bin')}"


def test_the_level_command_gets_each_argument_and_variable(board, door_factory, tmp_path):
    bin_dir = command_dir(tmp_path, "record-level", RECORDER)
    record = tmp_path / "record.json"
    door = start(board, door_factory,
                 env={"TAVRIN_LEVEL_COMMAND": "record-level", "PATH": path_with(bin_dir),
                      "RECORD_TO": str(record)},
                 l10=HOSTILE_NAME, l36="Alias ; $HOME `id`")
    to_menu(door)
    fill(door, "2", VISITING_SYSOP_ANSWERS)
    assert leave(door) == 0
    got = json.loads(record.read_text())
    node_dir = str(board.bbs) + "/"
    assert got["argv"] == [HOSTILE_NAME, "Alias ; $HOME `id`", node_dir, "30", "10", "15"]
    caller_tty = got["env"]["TAVRIN_LINE"]  # the door's own environment is passed on
    assert {k: v for k, v in got["env"].items() if k not in ("TAVRIN_LINE", "TAVRIN_LEVEL_COMMAND")} == {
        "TAVRIN_USER_NAME": HOSTILE_NAME, "TAVRIN_USER_ALIAS": "Alias ; $HOME `id`",
        "TAVRIN_NEW_LEVEL": "30", "TAVRIN_OLD_LEVEL": "10", "TAVRIN_MINUTES_ADDED": "15",
        "TAVRIN_NODE_DIR": node_dir}
    # Nothing of the call: standard input is /dev/null, the output is not the caller's line,
    # and no other descriptor of the door's is open.
    assert got["fds"]["0"] == "/dev/null"
    for fd in ("1", "2"):
        assert got["fds"][fd].startswith("pipe:"), got["fds"]
        assert got["fds"][fd] != caller_tty
    assert got["fd_count"] == 4  # 0, 1, 2 and the listing's own
    assert not (board.root / "pwned").exists() and not (board.root / "pwned2").exists()
    # Its output reached the sysop, never the caller.
    said = sysop_said(door)
    assert "record-level: recorder says hello" in said
    assert "record-level: recorder complains" in said
    assert "recorder" not in door.caller.text()
    assert b"recorder" not in bytes(door.caller.raw)
    went = b"Security level 30 (+15 minutes) sent to DOOR.SYS, record-level.\r\n"
    assert went in board.caller_log()


@pytest.mark.parametrize("script, command, failure", [
    ("#!/bin/sh\necho 'no such user' >&2\nexit 3\n", "fail-level",
     "Level command fail-level failed with exit status 3."),
    (None, "no-such-level-command", "Level command no-such-level-command not found."),
    ("#!/bin/sh\nkill -TERM $$\n", "killed-level", "Level command killed-level ended by signal 15."),
    ("not a program\n", "broken-level",
     "Level command broken-level could not be started: Exec format error."),
])
def test_a_level_command_that_fails_is_reported_and_the_call_ends_normally(
        board, door_factory, tmp_path, script, command, failure):
    bin_dir = command_dir(tmp_path, command, script) if script else tmp_path
    door = start(board, door_factory,
                 env={"TAVRIN_LEVEL_COMMAND": command, "PATH": path_with(bin_dir)})
    to_menu(door)
    new_user_form(door)
    assert leave(door) == 0
    log = board.caller_log()
    assert failure.encode() + CRLF in log
    assert failure in sysop_said(door)
    # DOOR.SYS still took the level, and only it is named as taking it.
    assert b"Security level 20 sent to DOOR.SYS.\r\n" in log
    assert log.endswith(b"Caller Has exited New User Tavrins   by: Osprell\r\n")
    assert (board.bbs / "DOOR.SYS").read_bytes().split(CRLF)[14] == b"20"


def test_a_level_command_that_hangs_is_ended_after_ten_seconds(board, door_factory, tmp_path):
    pids = tmp_path / "pids"
    # The script and a child of its own both hang; both must go.
    bin_dir = command_dir(tmp_path, "hang-level",
                          f"#!/bin/sh\nsleep 300 &\necho $$ $! > '{pids}'\nwait\n")
    door = start(board, door_factory,
                 env={"TAVRIN_LEVEL_COMMAND": "hang-level", "PATH": path_with(bin_dir)})
    to_menu(door)
    new_user_form(door)
    door.send("!")
    began = time.monotonic()
    door.wait_caller("Hit Space To Continue", timeout=30)
    waited = time.monotonic() - began
    door.send(" ")
    door.wait_caller("New User Tavrins v5.0")
    assert door.wait_exit() == 0
    # Real time, without faketime: the door gave the program its whole ten seconds.
    assert waited >= 10.0
    for pid in pids.read_text().split():
        assert not process_alive(int(pid)), pid
    failure = b"Level command hang-level still running after 10 seconds: ended."
    assert failure + CRLF in board.caller_log()


def process_alive(pid):
    try:
        state = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
    except FileNotFoundError:
        return False
    return state != "Z"


def headless_new_user_call(board, env, caller_on_stdio):
    """A whole call with no local screen, as a board runs the door: the caller on a pseudo-
    terminal that is either the door's standard input, output and error, or only its line
    (TAVRIN_LINE) with standard error a pipe to the board's log. Returns what reached the caller
    and the door's standard error."""
    from doorlib import DOOR, Terminal
    board.screens()
    board.door_sys(l15="10", l19="45")
    master, slave = os.openpty()
    full_env = {k: v for k, v in os.environ.items() if not k.startswith("TAVRIN_")}
    full_env.update({"TERM": "xterm-256color", **env})
    if caller_on_stdio:
        full_env["TAVRIN_LINE"] = "stdio"
        stdio = dict(stdin=slave, stdout=slave, stderr=slave)
    else:
        full_env["TAVRIN_LINE"] = os.ttyname(slave)
        stdio = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    proc = subprocess.Popen([str(DOOR), "door.cfg"], cwd=str(board.root), env=full_env,
                            start_new_session=True, **stdio)
    # A line the door opens by name is kept open here until it has, or the first read of the
    # master would see the line hung up.
    if caller_on_stdio:
        os.close(slave)
    caller = Terminal(master, "cp437", bbs=True)
    try:
        def wait(needle, timeout=15):
            end = time.monotonic() + timeout
            while needle not in caller.text():
                assert time.monotonic() < end, caller.text()
                caller.pump(0.1)
        wait("Hit Space To Continue")
        os.write(master, b" ")
        wait("Quit Tavrins")
        os.write(master, b"1")
        for label, text in NEW_USER:
            wait(label)
            os.write(master, text.encode() + b"\r")
        wait("COMPLETED!")
        os.write(master, b"!")
        wait("Hit Space To Continue")
        os.write(master, b" ")
        stderr = proc.communicate(timeout=15)[1] or b""
        assert proc.returncode == 0
        caller.pump(0.2)
    finally:
        if proc.poll() is None:
            proc.kill()
        if not caller_on_stdio:
            os.close(slave)
        os.close(master)
    return bytes(caller.raw), stderr


NOISY = "#!/bin/sh\necho 'NOISY-OUT café'\necho NOISY-ERR >&2\nexit 4\n"


def test_the_level_commands_output_goes_to_the_doors_standard_error(board, tmp_path):
    bin_dir = command_dir(tmp_path, "noisy-level", NOISY)
    caller, stderr = headless_new_user_call(
        board, {"TAVRIN_LEVEL_COMMAND": "noisy-level", "PATH": path_with(bin_dir)},
        caller_on_stdio=False)
    # Byte for byte, as the program wrote it, then the door's own line about it.
    assert b"NOISY-OUT caf\xc3\xa9\nNOISY-ERR\n" in stderr
    assert b"Level command noisy-level failed with exit status 4.\n" in stderr
    assert b"NOISY" not in caller


def test_the_level_command_never_writes_to_the_callers_connection(board, tmp_path):
    """Under a board that runs doors on a pseudo-terminal standard error is the caller's
    connection too: the program's words must not reach it."""
    bin_dir = command_dir(tmp_path, "noisy-level", NOISY.replace("exit 4", "exit 0"))
    caller, _ = headless_new_user_call(
        board, {"TAVRIN_LEVEL_COMMAND": "noisy-level", "PATH": path_with(bin_dir)},
        caller_on_stdio=True)
    assert b"NOISY" not in caller
    assert b"Security level 20 sent to DOOR.SYS, noisy-level.\r\n" in board.caller_log()


# --- the recipes ----------------------------------------------------------------------------------

ENVY_SCHEMA = """
CREATE TABLE IF NOT EXISTS users(id INTEGER PRIMARY KEY, username TEXT COLLATE NOCASE UNIQUE,
    password TEXT, salt TEXT);
CREATE TABLE IF NOT EXISTS details(uid INTEGER, attrib TEXT COLLATE NOCASE,
    value TEXT COLLATE NOCASE);
"""


def sqlite(db, sql):
    return subprocess.run(["sqlite3", "-batch", "-bail", str(db)], input=sql.encode(),
                          capture_output=True, check=True).stdout.decode()


def sql_text(value):
    return "'" + value.replace("'", "''") + "'"


@pytest.mark.parametrize("has_row", [True, False], ids=["seclevel-row", "no-seclevel-row"])
def test_the_envy_recipe_sets_seclevel_in_a_real_database(board, door_factory, tmp_path, has_row):
    login = "Jo's \"Box\"; DROP TABLE users;--"
    data = tmp_path / "envy-data"
    data.mkdir()
    db = data / "users.sqlite3"
    rows = f"""
    INSERT INTO users (id, username, password, salt) VALUES (7, {sql_text(login)}, 'x', 'y');
    INSERT INTO users (id, username, password, salt) VALUES (8, 'bystander', 'x', 'y');
    INSERT INTO details VALUES (7, 'fullname', 'John Caller');
    INSERT INTO details VALUES (8, 'seclevel', '10');
    """ + ("INSERT INTO details VALUES (7, 'seclevel', '10');" if has_row else "")
    sqlite(db, ENVY_SCHEMA + rows)
    door = start(board, door_factory,
                 env={"TAVRIN_LEVEL_COMMAND": str(RECIPES / "envy-level"), "ENVY_DATA": str(data)},
                 l10="John Caller", l36=login)
    to_menu(door)
    new_user_form(door)
    assert leave(door) == 0
    assert sqlite(db, "SELECT uid, value FROM details WHERE attrib = 'seclevel' ORDER BY uid;") \
        == "7|20\n8|10\n"
    assert sqlite(db, "SELECT count(*) FROM users;") == "2\n"
    assert f"sent to DOOR.SYS, {RECIPES / 'envy-level'}.".encode() in board.caller_log()


def test_the_envy_recipe_names_a_user_it_does_not_know(board, door_factory, tmp_path):
    data = tmp_path / "envy-data"
    data.mkdir()
    sqlite(data / "users.sqlite3", ENVY_SCHEMA)
    door = start(board, door_factory,
                 env={"TAVRIN_LEVEL_COMMAND": str(RECIPES / "envy-level"), "ENVY_DATA": str(data)},
                 l36="nobody")
    to_menu(door)
    new_user_form(door)
    assert leave(door) == 0
    said = sysop_said(door)
    assert 'Envy has no user called "nobody"' in said
    assert "failed with exit status 1." in said


def test_every_recipe_script_is_valid_shell():
    scripts = sorted(p for p in RECIPES.iterdir() if p.is_file())
    assert scripts, RECIPES
    for script in scripts:
        assert os.access(script, os.X_OK), script
        result = subprocess.run(["sh", "-n", str(script)], capture_output=True)
        assert result.returncode == 0, (script, result.stderr)


def recording_program(path, record):
    """A stand-in for a board's own tool: it writes its arguments, one a line, and succeeds."""
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(f"#!/bin/sh\nprintf '%s\\n' \"$@\" > '{record}'\n")
    path.chmod(0o755)


def test_the_enigma_recipe_adds_the_mapped_group_with_oputil(board, door_factory, tmp_path):
    enigma = tmp_path / "enigma"
    enigma.mkdir()
    record = tmp_path / "node-args"
    recording_program(tmp_path / "bin" / "node", record)
    door = start(board, door_factory,
                 env={"TAVRIN_LEVEL_COMMAND": str(RECIPES / "enigma-level"), "ENIGMA_DIR": str(enigma),
                      "PATH": path_with(tmp_path / "bin"), "LEVEL_GROUPS": "20:users 30:vips"},
                 l36="alice caller")
    to_menu(door)
    fill(door, "2", VISITING_SYSOP_ANSWERS)  # level 30
    assert leave(door) == 0
    assert record.read_text() == "./oputil.js\nuser\ngroup\nalice caller\n+vips\n"


def test_the_wwiv_recipe_applies_the_mapped_auto_validation(board, door_factory, tmp_path):
    wwiv = tmp_path / "wwiv"
    record = tmp_path / "wwivutil-args"
    recording_program(wwiv / "wwivutil", record)
    # WWIV's DOOR32.SYS gives the user number on line 5.
    (board.bbs / "door32.sys").write_bytes(
        b"0\n6\n38400\nWWIV 5.9.0\n2\nJoe Caller\nJOE CALLER\n10\n360\n1\n1\n")
    door = start(board, door_factory,
                 env={"TAVRIN_LEVEL_COMMAND": str(RECIPES / "wwiv-level"), "WWIV_DIR": str(wwiv)})
    to_menu(door)
    new_user_form(door)  # level 20
    assert leave(door) == 0
    assert record.read_text() == f"--bbsdir={wwiv}\nusers\nasv\n--user=2\n--asv=1\n"


def test_the_mystic_recipe_leaves_the_level_for_its_mpl_step(board, door_factory):
    door = start(board, door_factory, env={"TAVRIN_LEVEL_COMMAND": str(RECIPES / "mystic-level")})
    to_menu(door)
    new_user_form(door)
    assert leave(door) == 0
    assert (board.bbs / "tavrin.lvl").read_bytes() == b"20\r\n"
    assert not [p for p in board.bbs.iterdir() if p.name.startswith(".tavrin")]
