"""What a sysop meets before the first call: the command line's --help and --version, the manual
pages, cmake --install and the Debian package."""
import re
import shutil
import subprocess
from pathlib import Path

import pytest

from doorlib import BUILD, DOOR, REPO, SETUP, _environment

PROGRAMS = [DOOR, SETUP]


def project_version():
    cache = (BUILD / "CMakeCache.txt").read_text()
    return re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.+)$", cache, re.M).group(1)


def run(cmd, **kwargs):
    return subprocess.run([str(c) for c in cmd], capture_output=True, timeout=60,
                          env=_environment({}), **kwargs)


# Every variable the door reads; a name read in the code but missing here fails the next test.
DOOR_VARIABLES = ["TAVRIN_LINE", "TAVRIN_COM1", "TAVRIN_TELNET", "TAVRIN_CHARSET",
                  "TAVRIN_CONSOLE", "TAVRIN_WRITEBACK", "TAVRIN_LEVEL_COMMAND", "COMSPEC", "TERM",
                  "TAVRIN_SYSLOG_SOCKET"]


def test_every_variable_the_code_reads_is_documented():
    read = set()
    for path in list((REPO / "door").rglob("*.cpp")) + list((REPO / "platform").rglob("*.cpp")):
        read |= set(re.findall(r'getenv\("([A-Z_0-9]+)"\)', path.read_text(errors="replace")))
    read.discard("PATH")  # only to find a program COMSPEC or TAVRIN_LEVEL_COMMAND names
    read.discard("SHELL")  # no longer a shell escape; on its way out of the code
    names = {"TAVRIN_COM1" if re.fullmatch(r"TAVRIN_COM\d", n) else n for n in read}
    assert names <= set(DOOR_VARIABLES), names - set(DOOR_VARIABLES)
    page = (REPO / "man" / "tavrin-door.1").read_text()
    for name in DOOR_VARIABLES:
        assert f".B {name}" in page or f".BR {name}" in page, name


@pytest.mark.parametrize("program", PROGRAMS, ids=lambda p: p.name)
def test_help_and_version(program, tmp_path):
    # A file of either name in the directory changes nothing: the words are never file names.
    for name in ("--help", "--version"):
        (tmp_path / name).write_text("GAP\r\n/nonexistent/\r\nB\r\nS\r\n0\r\n")
    version = run([program, "--version"], cwd=tmp_path)
    assert (version.returncode, version.stdout, version.stderr) == (
        0, f"{program.name} {project_version()}\n".encode(), b"")
    helped = run([program, "--help"], cwd=tmp_path)
    assert helped.returncode == 0 and helped.stderr == b""
    text = helped.stdout.decode()
    assert text.startswith(f"Usage: {program.name}")
    assert f"man {program.name}" in text and "README" in text
    assert max(len(line) for line in text.splitlines()) < 80
    if program == DOOR:
        for name in DOOR_VARIABLES:
            assert name.replace("1", "1..4") in text or name in text, name
    assert list(tmp_path.iterdir()) and not (tmp_path / "door.cfg").exists()


def test_help_is_only_the_first_word(board):
    """tavrin-door door.cfg --help is a start with an IRQ word that counts as 0, as before: here
    it goes as far as the missing drop file."""
    p = run([DOOR, "door.cfg", "--help"], cwd=board.root, stdin=subprocess.DEVNULL)
    assert p.returncode == 0 and p.stdout == b""
    assert b"DOOR.SYS not found!" in p.stderr


@pytest.mark.parametrize("page", ["tavrin-door.1", "tavrin-setup.1"])
def test_manual_pages_render_without_warnings(page):
    path = BUILD / "man" / page
    assert path.exists(), "the build writes the installed copy of each page"
    for cmd in (["groff", "-man", "-ww", "-z", path], ["man", "--warnings", "-l", path]):
        p = run(cmd)
        assert p.returncode == 0 and p.stderr == b"", (cmd, p.stderr.decode())
    text = path.read_text()
    assert f'"tavrin {project_version()}"' in text.splitlines()[0]
    for section in ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "ENVIRONMENT", "FILES",
                    '"EXIT STATUS"', "EXAMPLES", '"SEE ALSO"']:
        assert f"\n.SH {section}\n" in text, section
    if page == "tavrin-door.1":
        for key in ["F6", "F7", "F9", "F10", "Home", "Alt+D", "Esc"]:
            assert re.search(rf"^\.BR? {re.escape(key)}\b", text, re.M), key
        for code in [0, 2, 3, 5, 100, 101, 106]:
            assert f".TP\n.B {code}\n" in text, code


def _installed(prefix):
    return sorted(str(p.relative_to(prefix)) for p in Path(prefix).rglob("*")
                  if p.is_file() or p.is_symlink())


EXPECTED = {
    "bin/tavrin-door", "bin/tavrin-setup", "share/man/man1/tavrin-door.1",
    "share/man/man1/tavrin-setup.1", "share/doc/tavrin/README.md",
    "share/tavrin/screens/goodbye.scr", "share/tavrin/examples/board/door.cfg",
    "share/tavrin/examples/board/goodbye.scr", "share/tavrin/examples/board/bbs/DOOR.SYS",
}


def test_cmake_install_strips_when_asked(tmp_path):
    p = run(["cmake", "--install", BUILD, "--prefix", tmp_path / "usr", "--strip"])
    assert p.returncode == 0, p.stderr.decode()
    files = set(_installed(tmp_path / "usr"))
    assert EXPECTED <= files, EXPECTED - files
    assert not any(f.endswith(".py") for f in files)
    for program in ("tavrin-door", "tavrin-setup"):
        described = run(["file", tmp_path / "usr" / "bin" / program]).stdout
        assert b", stripped" in described, described
    version = run([tmp_path / "usr" / "bin" / "tavrin-door", "--version"])
    assert version.returncode == 0 and version.stdout.startswith(b"tavrin-door ")


@pytest.mark.skipif(shutil.which("dpkg-shlibdeps") is None, reason="needs dpkg-dev")
def test_debian_package(tmp_path):
    """cpack -G DEB from the build directory: every file under /usr, the dependencies found by
    dpkg-shlibdeps, and the door from the unpacked package runs."""
    p = run(["cpack", "-G", "DEB", "--config", BUILD / "CPackConfig.cmake", "-B", tmp_path])
    assert p.returncode == 0, p.stdout.decode() + p.stderr.decode()
    debs = list(tmp_path.glob("tavrin_*.deb"))
    assert [d.name for d in debs] == [f"tavrin_{project_version()}_amd64.deb"]
    listing = run(["dpkg-deb", "-c", debs[0]]).stdout.decode()
    paths = [line.split()[5] for line in listing.splitlines()]
    assert all(path.startswith("./usr/") for path in paths), paths
    assert {"./usr/" + f for f in EXPECTED} <= set(paths)
    depends = run(["dpkg-deb", "-f", debs[0], "Depends"]).stdout.decode()
    assert "libc6" in depends and "libncursesw6" in depends, depends
    root = tmp_path / "root"
    assert run(["dpkg-deb", "-x", debs[0], root]).returncode == 0
    version = run([root / "usr" / "bin" / "tavrin-door", "--version"])
    assert version.stdout == f"tavrin-door {project_version()}\n".encode()
    # The sample board's screens are links into the installed screens.
    assert (root / "usr/share/tavrin/examples/board/goodbye.scr").read_bytes() == \
        (REPO / "screens" / "goodbye.scr").read_bytes()


def test_shipped_screens_are_what_make_screens_draws():
    """The screens in the repository (and so in the package) are make_screens.py's, and the
    goodbye screens promise nothing a board may not do: most boards never read a level back."""
    import importlib.util
    found = importlib.util.spec_from_file_location("make_screens", REPO / "screens" / "make_screens.py")
    screens = importlib.util.module_from_spec(found)
    found.loader.exec_module(screens)
    for name, draw in screens.SCREENS.items():
        assert (REPO / "screens" / name).read_bytes() == screens.render(name, draw()), name
    for name in ("goodbye.scr", "goodbyeg.scr"):
        text = " ".join((REPO / "screens" / name).read_bytes().decode("cp437").split())
        assert "knows your new level" not in text and "will validate you" not in text
        assert "may not show before your next call" in text
