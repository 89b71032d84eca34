"""The caller's side of a socket the board hands the door: a telnet client that keeps its own
screen, and the ways to start the door with the other end of the socket on a descriptor."""
import contextlib
import os
import socket
import subprocess

import pexpect
import ptyprocess

from doorlib import DOOR, Terminal, _environment, faketime_prefix

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
ECHO, SGA, TTYPE, NAWS = 1, 3, 24, 31


def telnet_pair():
    """(the caller's end as a raw descriptor, the door's end as an inheritable descriptor)."""
    caller, door = socket.socketpair()
    caller_fd, door_fd = caller.detach(), door.detach()
    os.set_inheritable(door_fd, True)
    return caller_fd, door_fd


def escape(data):
    return data.replace(b"\xff", b"\xff\xff")


def command(verb, option):
    return bytes([IAC, verb, option])


def subnegotiation(option, payload):
    return bytes([IAC, SB, option]) + escape(payload) + bytes([IAC, SE])


class TelnetCaller(Terminal):
    """A telnet client on a socket: what arrives is unframed before it reaches the screen, the
    negotiation the door sends is kept in `heard`, the wire bytes in `wire`."""

    def __init__(self, fd, encoding="cp437", bbs=True):
        super().__init__(fd, encoding, bbs=bbs)
        self.wire = bytearray()
        self.heard = []
        self._state = "data"
        self._verb = 0

    def unframe(self, data):
        out = bytearray()
        for b in data:
            if self._state == "data":
                if b == IAC:
                    self._state = "iac"
                else:
                    out.append(b)
            elif self._state == "iac":
                if b == IAC:
                    out.append(b)
                    self._state = "data"
                elif b in (WILL, WONT, DO, DONT):
                    self._verb, self._state = b, "option"
                elif b == SB:
                    self._state = "sb"
                else:
                    self._state = "data"
            elif self._state == "option":
                self.heard.append((self._verb, b))
                self._state = "data"
            elif self._state == "sb":
                if b == IAC:
                    self._state = "sbiac"
            elif self._state == "sbiac":
                self._state = "data" if b == SE else "sb"
        return bytes(out)

    def receive(self, data):
        self.wire += data
        self.feed(self.unframe(data))

    def send(self, data):
        """Raw bytes on the wire, framing and all."""
        if isinstance(data, str):
            data = data.encode("cp437")
        os.write(self.fd, data)

    def type(self, text, eol=b"\r\x00"):
        """Typing as a telnet client sends it: 0xFF doubled, Enter as CR NUL (or as told)."""
        if isinstance(text, str):
            text = text.encode("cp437")
        self.send(escape(text).replace(b"\r", eol))


@contextlib.contextmanager
def passing_fds(*fds):
    """pexpect's child keeps these descriptors open across its start."""
    original = pexpect.spawn._spawnpty

    def spawnpty(self, args, **kwargs):
        return ptyprocess.PtyProcess.spawn(args, pass_fds=tuple(fds), **kwargs)

    pexpect.spawn._spawnpty = spawnpty
    try:
        yield
    finally:
        pexpect.spawn._spawnpty = original


def door_with_telnet_caller(board, door_factory, env=None, faketime=None):
    """The door on the sysop's pty, the caller a telnet client on a socket (TAVRIN_LINE)."""
    caller_fd, door_fd = telnet_pair()
    extra = {"TAVRIN_LINE": f"telnet:fd:{door_fd}", **(env or {})}
    with passing_fds(door_fd):
        door = door_factory(board, caller=False, env=extra, faketime=faketime)
    os.close(door_fd)
    door.caller = TelnetCaller(caller_fd)
    door.caller_master = caller_fd
    return door


class HeadlessDoor:
    """The door with no local screen, started the way a board starts it with a socket
    descriptor it hands over (Popen with pass_fds)."""

    def __init__(self, board, door_fd, env=None, args=("door.cfg",), faketime=None):
        cmd = faketime_prefix(faketime) + [str(DOOR)] + list(args)
        self.process = subprocess.Popen(cmd, cwd=str(board.root), env=_environment(env),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, pass_fds=(door_fd,))
        self.stderr = b""

    def wait_exit(self, timeout=20):
        try:
            _, self.stderr = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            _, self.stderr = self.process.communicate()
            raise AssertionError(f"door did not end; stderr: {self.stderr!r}")
        return self.process.returncode

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.communicate()
