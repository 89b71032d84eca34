import pytest

from doorlib import DOOR, Board


def pytest_collection_modifyitems(config, items):
    if not DOOR.exists():
        skip = pytest.mark.skip(reason=f"{DOOR} is not built")
        for item in items:
            item.add_marker(skip)


@pytest.fixture
def board(tmp_path):
    return Board(tmp_path)


@pytest.fixture
def door_factory():
    doors = []

    def start(*args, **kwargs):
        from doorlib import Door

        d = Door(*args, **kwargs)
        doors.append(d)
        return d

    yield start
    for d in doors:
        d.close()


@pytest.fixture(scope="session")
def write_fails_shim(tmp_path_factory):
    """shims/write_fails.c built for this run: a full disk for the files a test names."""
    import pathlib
    import shutil
    import subprocess

    out = tmp_path_factory.mktemp("shim") / "write_fails.so"
    source = pathlib.Path(__file__).parent / "shims" / "write_fails.c"
    compiler = shutil.which("cc") or "gcc"
    subprocess.run([compiler, "-shared", "-fPIC", "-O1", "-o", str(out), str(source), "-ldl"],
                   check=True)
    return out
