"""A caller who holds the door's output: XOFF and nothing after it, or a connection that is never
read (a pseudo-terminal, a socket). The node must free within three minutes of the line taking
nothing, as a lost carrier, with what was typed on disk; the caller's time running out ends the
call as time-up even then; an XON within the limit lets output go on as if nothing happened."""
import fcntl
import os
import select
import socket
import time

import pytest

from doorlib import CRLF, Terminal
from netlib import passing_fds

# Three minutes of the door's clock take 4.5 s here.
SPEED = 40
FAKETIME = f"+0 x{SPEED}"
STALL_LIMIT = 180
ENTER = b"John Caller is Entering New User Tavrins Door.........."
COMMENT_LOG = b"User has entered a comment.  Please check VORK for your mail!"
CARRIER_LOST = "Loss of Carrier Detected!  Returning to BBS!"
TIME_UP = "Sorry, your time has expired!"
RULER = "├───┼"


def pty_line(board, door_factory):
    return door_factory(board, faketime=FAKETIME)


def socket_line(board, door_factory):
    """The caller on a socket the board hands over; small buffers so that a caller who stops
    reading fills them with a few kilobytes."""
    ours, theirs = socket.socketpair()
    theirs.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4096)
    ours.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    caller_fd, door_fd = ours.detach(), theirs.detach()
    os.set_inheritable(door_fd, True)
    with passing_fds(door_fd):
        door = door_factory(board, caller=False, env={"TAVRIN_LINE": f"fd:{door_fd}"},
                            faketime=FAKETIME)
    os.close(door_fd)
    door.caller = Terminal(caller_fd, "cp437", bbs=True)
    door.caller_master = caller_fd
    return door


def at_comment_line(board, door_factory, line, **door_sys):
    """The caller has entered one comment line and is at the next."""
    board.door_sys(**door_sys)
    board.screens()
    door = line(board, door_factory)
    door.wait_caller("Hit Space To Continue", timeout=15)
    door.send(" ")
    door.wait_caller("Quit Tavrins", timeout=10)
    door.send("3")
    door.wait_caller(RULER, timeout=10)
    door.send("kept line\r")
    # The line reaches the file once its echo is out: the door waits at the next line.
    end = time.monotonic() + 10
    while b"kept line" not in board.file("comment.txt"):
        assert time.monotonic() < end, "the comment line was not saved"
        door.pump(0.05)
    door.pump(0.2)
    return door


def hold_with_xoff(door):
    # A key whose echo is on its way, then XOFF and nothing after it.
    door.send(b"s\x13")


def stop_reading(door, limit=1 << 20):
    """The caller types on and never reads: keys go in until the door, its echo held up by the
    full connection, takes no more. The sysop's terminal is still read."""
    door.caller.closed = True
    fd = door.caller_master
    os.set_blocking(fd, False)
    sent = 0
    quiet_since = time.monotonic()
    while sent < limit and time.monotonic() - quiet_since < 1.0 and door.child.isalive():
        door.sysop.pump(0)
        _, w, _ = select.select([], [fd], [], 0.05)
        if not w:
            continue
        try:
            sent += os.write(fd, b"s" * 512)
            quiet_since = time.monotonic()
        except BlockingIOError:
            pass
    assert sent < limit, "the door echoed everything: the connection never filled"


def hold_and_time(door, hold, timeout=40.0):
    """(exit code, minutes of the door's clock from the hold to the end)."""
    started = time.monotonic()
    hold(door)
    code = door.wait_exit(timeout=timeout)
    return code, (time.monotonic() - started) * SPEED


def comment_lines(board):
    return board.file("comment.txt").split(CRLF)[4:]


HOLDS = [("XOFF held", pty_line, hold_with_xoff), ("pty never read", pty_line, stop_reading),
         ("socket never read", socket_line, stop_reading)]


@pytest.mark.parametrize("name, line, hold", HOLDS, ids=[h[0] for h in HOLDS])
def test_a_held_line_frees_the_node_as_a_lost_carrier(board, door_factory, name, line, hold):
    door = at_comment_line(board, door_factory, line)
    code, took = hold_and_time(door, hold)
    print(f"\n{name}: exit {code} after {took:.0f} s of the door's clock")
    assert code == 0
    door.wait_sysop(CARRIER_LOST, timeout=5)
    assert TIME_UP not in door.sysop.text()
    # The line typed before the hold is kept; a lost carrier writes nothing to the caller log.
    assert comment_lines(board)[0] == b"kept line"
    assert board.caller_log() == ENTER + CRLF + COMMENT_LOG + CRLF


def test_time_up_ends_a_call_whose_output_is_held(board, door_factory):
    # Three minutes left: the time is up three minutes after the start, before the stall limit
    # of a hold that begins later.
    door = at_comment_line(board, door_factory, pty_line, l19="3")
    assert door.child.isalive() and TIME_UP not in door.caller.text()
    mark = len(door.caller.raw)
    code, took = hold_and_time(door, hold_with_xoff)
    print(f"\nXOFF held with three minutes left: exit {code} after {took:.0f} s of the door's clock")
    assert code == 0
    # The held echo never went out: the end came from inside the held send.
    assert bytes(door.caller.raw[mark:]).startswith(b"\x1b[23;1H")
    # The end's own message goes out whatever the XOFF said.
    door.wait_caller(TIME_UP, timeout=5)
    door.wait_sysop(TIME_UP, timeout=5)
    assert CARRIER_LOST not in door.sysop.text()
    assert comment_lines(board)[0] == b"kept line"
    assert board.caller_log() == ENTER + CRLF + COMMENT_LOG + CRLF


def test_an_xon_within_the_limit_lets_output_go_on(board, door_factory):
    door = at_comment_line(board, door_factory, pty_line)
    mark = len(door.caller.raw)
    hold_with_xoff(door)
    # Two and a half minutes of the door's clock with the echo held back.
    held_until = time.monotonic() + 150 / SPEED
    while time.monotonic() < held_until:
        door.pump(0.1)
    assert door.child.isalive()
    assert bytes(door.caller.raw[mark:]) == b""
    door.send(b"\x11")
    door.caller.wait_raw(b"s", start=mark, timeout=5)
    door.send("econd line\r\r")
    door.wait_caller("Quit Tavrins", timeout=10)
    assert comment_lines(board)[:3] == [b"kept line", b"second line", b""]
    door.send("!")
    door.wait_caller("Thank you for calling!", timeout=10)
    door.send(" ")
    assert door.wait_exit(timeout=20) == 0
    assert board.caller_log().endswith(b"Caller Has exited New User Tavrins   by: Osprell\r\n")
