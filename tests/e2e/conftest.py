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
