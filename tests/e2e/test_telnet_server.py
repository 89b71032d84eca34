"""The door serving a telnet connection alone, as a systemd socket unit with Accept=yes starts
it: the accepted connection on standard input and output, Debian's own telnet client calling."""
import os
import shutil
import socket
import subprocess
import time

import pexpect
import pytest

from doorlib import DOOR, Terminal, _environment
from test_intake_flow import NEW_USER

TELNET = shutil.which("telnet")
pytestmark = pytest.mark.skipif(TELNET is None, reason="no telnet client (Debian package telnet)")


class Call:
    """Debian's telnet client on a pty, connected through a loopback listening socket to the
    door, which got the accepted connection as its standard input and output."""

    def __init__(self, board, env):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        port = listener.getsockname()[1]
        self.client = pexpect.spawn(TELNET, ["127.0.0.1", str(port)], env=_environment({}),
                                    dimensions=(25, 80))
        listener.settimeout(10)
        conn, _ = listener.accept()
        listener.close()
        self.door = subprocess.Popen([str(DOOR), "door.cfg"], cwd=str(board.root),
                                     env=_environment(env), stdin=conn.fileno(),
                                     stdout=conn.fileno(), stderr=subprocess.PIPE,
                                     start_new_session=True)
        conn.close()
        self.screen = Terminal(self.client.child_fd, "cp437", bbs=True)

    def wait(self, needle, timeout=15.0):
        end = time.monotonic() + timeout
        while needle not in self.screen.text():
            if time.monotonic() > end:
                raise AssertionError(f"{needle!r} not on the caller's screen:\n{self.screen.text()}")
            self.screen.pump(0.1)

    def type(self, text):
        """Keys as the caller presses them; Enter is the Return key."""
        self.client.send(text.encode("cp437"))

    def close(self):
        if self.door.poll() is None:
            self.door.kill()
        self.door.communicate()
        self.client.close(force=True)


@pytest.fixture
def call_factory():
    calls = []

    def start(board, env):
        c = Call(board, env)
        calls.append(c)
        return c

    yield start
    for c in calls:
        c.close()


def test_telnet_client_in_line_mode_gets_character_mode(board, call_factory):
    """The client starts in line mode (its own echo, a whole line sent at Enter). The door opens
    as a server: the client turns to character mode, so a menu key needs no Enter, and every
    answer shows once, as the door echoes it."""
    board.sysop_ctl(newUserPassword="Secret", allowUpgrades="Y")
    board.door_sys()
    board.screens()
    call = call_factory(board, {"TAVRIN_LINE": "telnet:stdio", "TAVRIN_TELNET": "server"})
    call.wait("Please Enter the New User Password:")
    call.type("Secret\r")
    call.wait("Hit Space To Continue")
    call.type(" ")
    call.wait("Quit Tavrins")
    call.type("1")  # no Enter: one key is the choice
    for label, _, text in NEW_USER:
        call.wait(label)
        call.type(text + "\r")
    call.wait("COMPLETED!")
    call.type("!")
    call.wait("Thank you for calling!")
    call.wait("Hit Space To Continue")
    call.type(" ")
    assert call.door.wait(timeout=15) == 0
    call.screen.pump(0.5)

    raw = bytes(call.screen.raw)
    # Nothing echoed twice: each answer reached the screen once, from the door.
    for _, _, text in NEW_USER:
        if len(text) > 4:
            assert raw.count(text.encode()) == 1, text
    assert raw.count(b"Secret") <= 1
    forms = board.file("forms.dat")
    assert b"Name: John Caller\r\n" in forms and b"Called BBS for   : Files\r\n" in forms
    assert (board.bbs / "DOOR.SYS").read_bytes().split(b"\r\n")[14] == b"20"
