"""Helpers for the hostile-caller and fault tests: a throttled flood of caller bytes, a check of
everything the sysop's terminal received, and a few ways to break a call."""
import curses
import fcntl
import os
import re
import select
import time

from doorlib import Terminal

TERM = "xterm-256color"  # what doorlib gives the door's terminal
PAUSE = "-=*> Hit Space To Continue <*=-"
XON, XOFF = 0x11, 0x13


def terminfo_strings(*caps):
    fd = os.open(os.devnull, os.O_WRONLY)
    try:
        curses.setupterm(TERM, fd)
    finally:
        os.close(fd)
    out = {}
    for cap in caps:
        value = curses.tigetstr(cap)
        if value:
            out[cap] = value
    return out


F10 = terminfo_strings("kf10").get("kf10", b"\x1b[21~")
F7 = terminfo_strings("kf7").get("kf7", b"\x1b[18~")


def flood(door, data, chunk=256, timeout=60.0):
    """Writes data to the caller's line as fast as the door takes it, draining both terminals
    meanwhile. The caller's screen is only drained, not rendered (it is far too much for pyte);
    call fresh_caller_screen afterwards. The sysop's terminal is rendered and recorded whole."""
    fd = door.caller_master
    flags = fcntl.fcntl(fd, fcntl.F_GETFL)
    fcntl.fcntl(fd, fcntl.F_SETFL, flags | os.O_NONBLOCK)
    sysop_fd = door.sysop.fd
    view = memoryview(bytes(data))
    done = 0
    end = time.monotonic() + timeout
    try:
        while done < len(view) and door.child.isalive():
            if time.monotonic() > end:
                raise AssertionError(f"the door took only {done} of {len(view)} bytes")
            want_write = [fd]
            r, w, _ = select.select([fd, sysop_fd], want_write, [], 0.05)
            if sysop_fd in r:
                door.sysop.pump(0)
            if fd in r:
                try:
                    os.read(fd, 1 << 20)
                except OSError:
                    pass
            if fd in w:
                try:
                    done += os.write(fd, view[done:done + chunk])
                except BlockingIOError:
                    pass
        # Let the door work through what is still in the ring and the pty.
        quiet_until = time.monotonic() + 0.5
        while time.monotonic() < quiet_until and time.monotonic() < end:
            r, _, _ = select.select([fd, sysop_fd], [], [], 0.05)
            if sysop_fd in r:
                door.sysop.pump(0)
            if fd in r:
                try:
                    if os.read(fd, 1 << 20):
                        quiet_until = time.monotonic() + 0.5
                except OSError:
                    break
    finally:
        fcntl.fcntl(fd, fcntl.F_SETFL, flags)
    return done


def fresh_caller_screen(door):
    """A new, blank rendering of the caller's screen from here on."""
    door.caller = Terminal(door.caller_master, "cp437", bbs=True)


def random_bytes(rng, count, exclude=b""):
    """count random bytes; every allowed value appears at least once."""
    allowed = [b for b in range(256) if b not in set(exclude)]
    data = bytearray(allowed)
    data += bytes(rng.choice(allowed) for _ in range(count - len(allowed)))
    rng.shuffle(data)
    return bytes(data)


def hostile_sequences(rng, count):
    """Terminal requests a caller could use against a sysop's terminal."""
    parts = [
        b"\x1b]0;owned title\x07", b"\x1b]2;owned\x1b\\", b"\x1b]52;c;cm0gLXJmIH4=\x07",
        b"\x1b]8;;http://x/\x1b\\link\x1b]8;;\x1b\\", b"\x1bc", b"\x1bPq#0;2;0;0;0\x1b\\",
        b"\x1bP$q m\x1b\\", b"\x1b_apc\x1b\\", b"\x1b^pm\x1b\\", b"\x1bXsos\x1b\\",
        b"\x90dcs\x9c", b"\x9d0;c1 title\x07", b"\x9b6n", b"\x9e\x9f\x9a",
        b"\x1b[6n", b"\x1b[5n", b"\x1b[c", b"\x1b[>c", b"\x1b[21t", b"\x1b[8;100;300t", b"\x1b[?1049h",
        b"\x1b[99999999999999999999999999A", b"\x1b[4294967296;4294967296H",
        b"\x1b[" + b"9" * 300 + b"m", b"\x1b[" + b";" * 300 + b"H", b"\x1b[?25l", b"\x1b[2J",
        b"\x1b[0;1;5;7;30;47m", b"\x1b[s\x1b[u", b"\x1b#8", b"\x1b(0", b"\x1b%G",
    ]
    out = bytearray()
    while len(out) < count:
        out += rng.choice(parts)
        out += bytes(rng.randrange(256) for _ in range(rng.randrange(8)))
    return bytes(out[:count])


def mixed_flood(rng, count, exclude=b""):
    """Random bytes of all allowed values interleaved with hostile sequences, count in all, with
    the excluded bytes taken out."""
    half = count // 2
    data = bytearray(random_bytes(rng, half, exclude))
    seqs = hostile_sequences(rng, count - half)
    cut = set(exclude)
    for i in range(0, len(seqs), 64):
        at = rng.randrange(len(data) + 1)
        data[at:at] = bytes(b for b in seqs[i:i + 64] if b not in cut)
    return bytes(data)


# What the door's own terminal layer (curses) may send the sysop's terminal: CSI with small
# numbers and the finals it uses, and a few two-byte escapes (keypad modes, charset selection,
# save and restore cursor, reverse index).
_CSI = re.compile(rb"\x1b\[([0-9;?>]*)([ -/]*)([@-~])")
_CSI_FINALS = set(b"@ABCDEFGHJKLMPSTXZdfhlmr")
_ESC_TWO = re.compile(rb"\x1b(?:[=>78MDE]|[()][0B])")
_LOOSE_CONTROLS = set(b"\x07\x08\x09\x0a\x0d")


def sysop_stream_faults(raw):
    """Everything in the bytes the sysop's terminal received that the door's terminal layer does
    not produce. Returns a list of (offset, description); empty when the stream is clean."""
    faults = []
    try:
        text = bytes(raw).decode("utf-8")
    except UnicodeDecodeError as e:
        return [(e.start, f"not UTF-8: {bytes(raw)[e.start:e.start + 8]!r}")]
    for i, ch in enumerate(text):
        if 0x80 <= ord(ch) <= 0x9F:
            faults.append((i, f"C1 control U+{ord(ch):04X}"))
    # Window operations are allowed only as the exact strings terminfo gives for entering and
    # leaving the alternate screen.
    allowed_t = set()
    for value in terminfo_strings("smcup", "rmcup").values():
        allowed_t.update(m.group(0) for m in _CSI.finditer(value) if m.group(3) == b"t")
    data = bytes(raw)
    i = 0
    while i < len(data):
        b = data[i]
        if b == 0x1B:
            m = _CSI.match(data, i)
            if m:
                seq = m.group(0)
                numbers = [int(n) for n in re.findall(rb"[0-9]+", m.group(1))]
                final = m.group(3)[0]
                if final == ord("t"):
                    if seq not in allowed_t:
                        faults.append((i, f"window operation {seq!r}"))
                elif final not in _CSI_FINALS or m.group(2):
                    faults.append((i, f"CSI {seq!r}"))
                elif any(n > 9999 for n in numbers):
                    faults.append((i, f"CSI with a huge parameter {seq[:40]!r}"))
                i = m.end()
                continue
            m = _ESC_TWO.match(data, i)
            if m:
                i = m.end()
                continue
            faults.append((i, f"escape {data[i:i + 12]!r}"))
            i += 1
            continue
        if b < 0x20 and b not in _LOOSE_CONTROLS or b == 0x7F:
            faults.append((i, f"raw control 0x{b:02X}"))
        i += 1
    return faults


def assert_sysop_stream_clean(door):
    door.sysop.pump(0.2)
    faults = sysop_stream_faults(door.sysop.raw)
    assert not faults, f"{len(faults)} foreign sequences on the sysop's terminal, first: {faults[:10]}"


def line_input(keys, max_length=None):
    """The line DoorReadLine (no max_length) or DoorReadLineMax keeps for these caller bytes,
    with XON and XOFF taken out by the serial driver, NUL never a key and DEL a Backspace."""
    line = bytearray()
    count = 0
    limit = max_length if max_length is not None else float("inf")
    for b in keys:
        if b in (XON, XOFF, 0x00):
            continue
        if b in (0x08, 0x7F):
            if line:
                line.pop()
                count -= 1
        elif count < limit:
            if len(line) < 255:
                line.append(b)
            count += 1
    return bytes(line)


def hang_up_and_time(door, timeout=5.0):
    """Closes the caller's side of the line; returns (exit code, seconds to exit)."""
    started = time.monotonic()
    door.hang_up()
    end = started + timeout
    while door.child.isalive() and time.monotonic() < end:
        door.sysop.pump(0.01)
    took = time.monotonic() - started
    code = door.wait_exit(timeout=max(0.1, end - time.monotonic()) + 5)
    return code, took
