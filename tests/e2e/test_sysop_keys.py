"""The sysop at the local keyboard: the function keys as the sysop's own terminal sends them, the
drop to a shell and back, and a chat with the caller on the split screen."""
import os
import re
import signal
import subprocess

import pytest

CLOCK = "@2026-01-04 10:00:00"
PAUSE = "-=*> Hit Space To Continue <*=-"
TERM = "xterm-256color"  # what doorlib gives the door's terminal


def _capability(term, name):
    """The terminfo string, as tput prints it (curses.setupterm takes only one terminal a run)."""
    r = subprocess.run(["tput", "-T", term, name], capture_output=True)
    return r.stdout if r.returncode == 0 else None


def _key_sequences(term=TERM):
    keys = {name: _capability(term, cap) for name, cap in
            [("F6", "kf6"), ("F7", "kf7"), ("F9", "kf9"), ("F10", "kf10"), ("Home", "khome")]}
    # A terminal whose meta key sends escape delivers Alt+D as Esc and the letter; the door turns
    # xterm's meta mode off (rmm) so that it does too.
    keys["AltD"] = b"\x1bd"
    keys["rmm"], keys["smm"] = _capability(term, "rmm"), _capability(term, "smm")
    return keys


KEYS = _key_sequences()


def at_menu(board, door_factory, **door_kwargs):
    board.door_sys()
    board.screens()
    door_kwargs.setdefault("faketime", CLOCK)
    door = door_factory(board, **door_kwargs)
    door.wait_caller(PAUSE)
    door.send(" ")
    door.wait_caller("Quit Tavrins")
    door.wait_sysop("Quit Tavrins")
    door.pump(0.3)
    return door


def settle(door, seconds=0.3):
    door.pump(seconds)


def _colour(cell):
    fg = "white" if cell.fg == "default" else cell.fg
    bg = "black" if cell.bg == "default" else cell.bg
    return fg, bg, cell.bold


def window(terminal, colours=False):
    """The door window as the terminal shows it: rows 1-22 and row 23 up to column 78 (the two
    cells a repaint leaves out), with the colours of the cells that show a character."""
    out = []
    for row in range(1, 24):
        for column in range(1, 79 if row == 23 else 81):
            cell = terminal.cell(column, row)
            if colours and cell.data != " ":
                out.append((row, column, cell.data, _colour(cell)))
            else:
                out.append((row, column, cell.data))
    return out


def visible_text(raw):
    """Bytes to the caller with the ANSI sequences and line ends taken out."""
    return re.sub(rb"\x1b\[[0-9;]*[A-Za-z]|[\r\n\x08]", b"", raw)


def test_f6_and_f7_change_the_time_and_redraw_the_status_line_at_once(board, door_factory):
    door = at_menu(board, door_factory)
    assert "Time Left : 45" in door.sysop.row(25)
    sent = len(door.caller.raw)
    door.key(KEYS["F6"])
    door.wait_sysop("Time Left : 40", timeout=3)
    door.key(KEYS["F7"] + KEYS["F7"])
    door.wait_sysop("Time Left : 50", timeout=3)
    settle(door)
    # The caller's screen is never touched by the time keys.
    assert len(door.caller.raw) == sent


def test_home_twice_shows_the_key_help_and_then_the_caller_again(board, door_factory):
    door = at_menu(board, door_factory)
    caller_view = (door.sysop.row(24), door.sysop.row(25))
    assert "John Caller" in caller_view[0]
    door.key(KEYS["Home"])
    door.wait_sysop("[F6] Take 5 Minutes", timeout=3)
    settle(door)
    assert door.sysop.row(24)[1:20] == "[F6] Take 5 Minutes"
    assert door.sysop.row(24)[29:50] == "[ALT]+[D] Drop To DOS"
    assert door.sysop.row(24)[64:78] == "[F9] Quit Door"
    assert door.sysop.row(25)[1:20] == "[F7] Give 5 Minutes"
    assert door.sysop.row(25)[29:44] == "[F10] Chat Mode"
    assert "John Caller" not in door.sysop.text()
    door.key(KEYS["Home"])
    door.wait_sysop("John Caller", timeout=3)
    settle(door)
    assert "[F6]" not in door.sysop.text()
    assert (door.sysop.row(24), door.sysop.row(25)) == caller_view


def test_f9_ends_the_door_with_code_0_and_says_nothing(board, door_factory):
    door = at_menu(board, door_factory)
    sent = len(door.caller.raw)
    door.key(KEYS["F9"])
    assert door.wait_exit() == 0
    door.caller.pump(0.2)
    assert visible_text(bytes(door.caller.raw[sent:])) == b""
    # Not hung up: the caller's line was left for the board.
    assert b"ATH" not in bytes(door.caller.raw[sent:])


@pytest.mark.parametrize("term", ["linux", "screen-256color", "tmux-256color", "rxvt-unicode"])
def test_the_keys_arrive_as_other_terminals_send_them(board, door_factory, term):
    """The Linux console, screen, tmux and rxvt send other strings for some keys (Home above
    all); the door decodes them through the terminfo entry TERM names."""
    keys = _key_sequences(term)
    door = at_menu(board, door_factory, env={"TERM": term, **_shell_script(board, "exit 0")})
    door.key(keys["F6"])
    door.wait_sysop("Time Left : 40", timeout=3)
    door.key(keys["F7"])
    door.wait_sysop("Time Left : 45", timeout=3)
    door.key(keys["Home"])
    door.wait_sysop("[F6] Take 5 Minutes", timeout=3)
    door.key(keys["Home"])
    door.wait_sysop("John Caller", timeout=3)
    sent = len(door.caller.raw)
    door.key(keys["AltD"])
    door.caller.wait_raw(b"Your sysop has dropped to DOS.....", start=sent)
    door.wait_sysop("Quit Tavrins", timeout=5)
    door.key(keys["F10"])
    door.wait_caller("Chat", timeout=5)
    door.key(b"\x1b")
    door.pump(1.5)
    door.key(keys["F9"])
    assert door.wait_exit() == 0


def _shell_script(board, body):
    script = board.root / "shell.sh"
    script.write_text("#!/bin/sh\n" + body + "\n")
    script.chmod(0o755)
    return {"COMSPEC": str(script)}


def test_alt_d_runs_the_shell_and_repaints_both_screens(board, door_factory):
    env = _shell_script(board, "echo shell-was-here; pwd; cd /; sleep 0.3; exit 0")
    door = at_menu(board, door_factory, env=env)
    caller_before = window(door.caller, colours=True)
    sysop_before = window(door.sysop)
    sent = len(door.caller.raw)

    door.key(KEYS["AltD"])
    door.wait_sysop("shell-was-here")
    door.wait_sysop(str(board.root))
    assert "Type EXIT to return to the door....." in door.sysop.text()
    door.wait_caller("Your sysop has dropped to DOS.....")
    assert b"\x1b[0;1;33;40mYour sysop has dropped to DOS....." in bytes(door.caller.raw[sent:])

    door.wait_caller("Quit Tavrins")
    door.wait_sysop("Quit Tavrins")
    settle(door, 0.5)
    assert b"\x1b[2J" in bytes(door.caller.raw[sent:])
    assert window(door.caller, colours=True) == caller_before
    assert window(door.sysop) == sysop_before
    assert "John Caller" in door.sysop.row(24)

    # The goodbye screen is found in the door's own directory: the shell's "cd /" did not stick.
    door.send("!")
    door.wait_caller("Thank you for calling!")
    door.send(" ")
    assert door.wait_exit() == 0


def test_what_the_caller_types_during_the_shell_is_kept(board, door_factory):
    go = board.root / "go"
    env = _shell_script(board, f"while [ ! -e '{go}' ]; do sleep 0.05; done")
    door = at_menu(board, door_factory, env=env)
    door.key(KEYS["AltD"])
    door.wait_sysop("Type EXIT to return to the door.....")
    door.send("!")
    settle(door)
    assert "Thank you" not in door.caller.text()
    go.touch()
    door.wait_caller("Thank you for calling!")


def test_alt_d_with_a_shell_that_cannot_start_goes_on_at_once(board, door_factory):
    door = at_menu(board, door_factory, env={"COMSPEC": str(board.root / "no-such-shell")})
    before = window(door.caller, colours=True)
    sent = len(door.caller.raw)
    door.key(KEYS["AltD"])
    # The notice is painted over by the repaint straight away.
    door.caller.wait_raw(b"Your sysop has dropped to DOS.....", start=sent)
    door.caller.wait_raw(b"\x1b[2J", start=sent)
    door.wait_caller("Quit Tavrins")
    settle(door, 0.5)
    assert window(door.caller, colours=True) == before
    door.send("!")
    door.wait_caller("Thank you for calling!")


def test_ctrl_c_in_the_shell_reaches_the_shell_not_the_door(board, door_factory):
    env = _shell_script(board, "echo waiting; sleep 30")
    door = at_menu(board, door_factory, env=env)
    door.key(KEYS["AltD"])
    door.wait_sysop("waiting")
    door.key(b"\x03")
    door.wait_sysop("Quit Tavrins", timeout=5)
    settle(door)
    assert door.child.isalive()
    door.send("!")
    door.wait_caller("Thank you for calling!")


def test_sigterm_during_the_shell_ends_the_door_once_the_shell_is_over(board, door_factory):
    go = board.root / "go"
    env = _shell_script(board, f"echo waiting; while [ ! -e '{go}' ]; do sleep 0.05; done")
    # The signal must reach the door itself, not a wrapper around it.
    door = at_menu(board, door_factory, env=env, faketime=None)
    door.key(KEYS["AltD"])
    door.wait_sysop("waiting")
    door.child.kill(signal.SIGTERM)
    settle(door, 0.5)
    assert door.child.isalive()
    go.touch()
    assert door.wait_exit() == 0
    # The exit handler ran: the status rows are cleared.
    assert door.sysop.row(24).strip() == "" and door.sysop.row(25).strip() == ""


def _words(prefix, count):
    # Six characters and a blank: eleven words fill 77 columns, and the twelfth breaks at the
    # row's end and moves down whole.
    return [f"{prefix}{i:03d}xy" for i in range(count)]


def _half_rows(terminal, first):
    return [terminal.row(first + i).rstrip() for i in range(10)]


def test_chat_on_the_split_screen(board, door_factory):
    door = at_menu(board, door_factory)
    caller_before = window(door.caller, colours=True)
    sysop_before = window(door.sysop)

    door.key(KEYS["F10"])
    door.wait_caller("[ Chat Mode ]")
    door.wait_sysop("[ Chat Mode ]")
    for terminal in (door.caller, door.sysop):
        separator = terminal.row(11)
        assert separator == "═" * 32 + "[ Chat Mode ]" + "═" * 35, separator

    # Each side types thirteen rows' worth: past the end of every row and past the bottom of
    # its half, so both halves scroll.
    sysop_words = _words("s", 11 * 12 + 3)
    caller_words = _words("c", 11 * 12 + 5)
    sysop_text = " ".join(sysop_words).encode()
    caller_text = " ".join(caller_words).encode()
    for i in range(0, max(len(sysop_text), len(caller_text)), 64):
        door.key(sysop_text[i:i + 64])
        door.send(caller_text[i:i + 64])
        door.pump(0.05)
    door.wait_sysop(sysop_words[-1])
    door.wait_caller(caller_words[-1])
    door.wait_sysop(caller_words[-1])
    settle(door)

    def rows_of(words, row_numbers):
        return [" ".join(words[11 * n:11 * n + 11]) for n in row_numbers]

    # Rows 7-10 of the first ten came back as rows 1-4, typing went on from row 5.
    sysop_rows = rows_of(sysop_words, [6, 7, 8, 9, 10, 11, 12]) + ["", "", ""]
    caller_rows = rows_of(caller_words, [6, 7, 8, 9, 10, 11, 12]) + ["", "", ""]
    for terminal in (door.caller, door.sysop):
        assert _half_rows(terminal, 1) == sysop_rows
        assert _half_rows(terminal, 12) == caller_rows
        assert terminal.row(11).startswith("═" * 32 + "[ Chat Mode ]")
    assert door.caller.cell(1, 1).fg == "white" and door.caller.cell(1, 1).bold
    assert door.caller.cell(1, 12).fg == "cyan" and door.caller.cell(1, 12).bold

    door.key(b"\x1b")
    door.wait_caller("Quit Tavrins")
    door.wait_sysop("Quit Tavrins")
    settle(door, 0.5)
    assert window(door.caller, colours=True) == caller_before
    assert window(door.sysop) == sysop_before

    # The menu goes on where it was.
    door.send("!")
    door.wait_caller("Thank you for calling!")


def test_xterm_meta_mode_is_off_while_the_door_runs_and_back_on_after(board, door_factory):
    door = at_menu(board, door_factory)
    raw = bytes(door.sysop.raw)
    assert KEYS["rmm"] in raw and KEYS["smm"] not in raw
    assert door.terminate() == 0
    raw = bytes(door.sysop.raw)
    assert raw.rindex(KEYS["smm"]) > raw.rindex(KEYS["rmm"])
