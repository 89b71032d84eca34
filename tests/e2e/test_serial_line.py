"""The caller's line on real descriptors: a pseudo-terminal played by the test as a Hayes modem
that needs the escape and ATH0, and a socket handed over on standard input and output, where
dropping DTR ends the connection."""
import select
import socket
import subprocess
import time

from doorlib import DOOR, _environment

PROMPT = b"Do you agree to the disclaimer? Y/N:"


def _refusing_board(board):
    board.sysop_ctl(useDisclaimer="Y")
    board.door_sys()
    board.screens()


def test_hayes_modem_on_a_pty_gets_escape_and_ath0_with_guard_times(board, door_factory):
    _refusing_board(board)
    door = door_factory(board)
    door.wait_caller("Do you agree to the disclaimer? Y/N:", timeout=15)
    door.send("n")
    # The modem: every chunk from the door with the time it came; the escape counts only after
    # a second of silence on both sides of "+++".
    chunks = []
    start = time.monotonic()
    while time.monotonic() - start < 30:
        before = len(door.caller.raw)
        door.pump(0.02)
        if len(door.caller.raw) > before:
            chunks.append((time.monotonic(), bytes(door.caller.raw[before:])))
        if door.caller.raw.endswith(b"ATH0\r"):
            break
    assert door.caller.raw.endswith(b"+++ATH0\r"), door.caller.raw[-80:]
    times = [(t, b) for t, data in chunks for b in data]
    first_plus = len(times) - 8
    last_before = times[first_plus - 1][0] if first_plus > 0 else start
    silence_before = times[first_plus][0] - last_before
    silence_after = times[first_plus + 3][0] - times[first_plus + 2][0]
    # A modem takes "+++" only after a guard time of silence on both sides (1 s here); the
    # margin allows for the test reading the pty late under load.
    assert silence_before >= 0.9 and silence_after >= 0.9, (silence_before, silence_after)
    # DTR could not hang up a pseudo-terminal: the door waited about 9.9 s for carrier first.
    assert times[first_plus][0] - start >= 9.0
    door.hang_up()
    assert door.wait_exit(timeout=20) == 0


def test_socket_on_stdio_is_ended_by_dropping_dtr(board):
    _refusing_board(board)
    ours, theirs = socket.socketpair()
    env = _environment({"TAVRIN_LINE": "stdio"})
    child = subprocess.Popen([str(DOOR), "door.cfg"], cwd=str(board.root), env=env,
                             stdin=theirs, stdout=theirs, stderr=subprocess.PIPE)
    theirs.close()
    try:
        received = bytearray()
        end = time.monotonic() + 15
        while PROMPT not in received and time.monotonic() < end:
            if select.select([ours], [], [], 0.1)[0]:
                data = ours.recv(65536)
                if not data:
                    break
                received += data
        assert PROMPT in received, bytes(received[-200:])
        ours.sendall(b"n")
        asked = time.monotonic()
        # The socket is shut down as DTR drops: end of file well before the 9.9 s carrier wait.
        while time.monotonic() - asked < 8:
            if select.select([ours], [], [], 0.1)[0]:
                data = ours.recv(65536)
                if not data:
                    break
                received += data
        else:
            raise AssertionError("the connection was not ended")
        assert b"+++" not in received
        assert child.wait(timeout=20) == 0
        err = child.stderr.read()
        assert b"\x1b[" not in err  # the caller's output went only to the line
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
        ours.close()
