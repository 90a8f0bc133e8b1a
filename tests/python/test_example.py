"""The example line follower: it runs from any directory, writes its picture and keeps to the line."""
import importlib
import pathlib
import struct
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples"
EXAMPLE_TABLE = ROOT / "scenes" / "example_table.json"
PICTURE_SIZE_PX = (900, 560)
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_size(path: pathlib.Path) -> tuple[int, int]:
    header = path.read_bytes()[:24]
    assert header[:8] == PNG_SIGNATURE and header[12:16] == b"IHDR"
    return struct.unpack(">II", header[16:24])


def run_example(arguments, cwd):
    return subprocess.run([sys.executable, str(EXAMPLES / "table_run.py"), *arguments], cwd=cwd,
                          capture_output=True, text=True, timeout=120, check=True)


@pytest.mark.parametrize("arguments,picture", [([], "table_run.png"),
                                                ([str(EXAMPLE_TABLE), "--picture", "lap.png"], "lap.png")],
                         ids=["defaults", "map-and-picture"])
def test_runs_from_another_directory_and_writes_its_picture(arguments, picture, tmp_path):
    run = run_example(arguments, tmp_path)
    assert len([line for line in run.stdout.splitlines() if line.startswith("t=")]) == 11
    assert png_size(tmp_path / picture) == PICTURE_SIZE_PX
    assert f"picture of the run: {picture}" in run.stdout
    assert "Mock Motor ctor" not in run.stderr  # the program filters the motor drivers' info lines


def test_help_describes_the_arguments(tmp_path):
    run = run_example(["--help"], tmp_path)
    assert "map_file" in run.stdout and "--picture" in run.stdout
    assert run.stderr == ""  # not even the motors' stop at exit
    assert not list(tmp_path.iterdir())


@pytest.fixture
def line_follower(monkeypatch):
    monkeypatch.syspath_prepend(str(EXAMPLES))
    return importlib.import_module("table_run")


def first_lap(path, leave_cm=100.0, back_within_cm=3.0):
    """The path up to its first return to the start after having gone at least leave_cm away."""
    x0, y0 = path[0]
    away = False
    for index, (x, y) in enumerate(path):
        distance = ((x - x0) ** 2 + (y - y0) ** 2) ** 0.5
        away = away or distance > leave_cm
        if away and distance < back_within_cm:
            return path[: index + 1]
    pytest.fail("the robot never came back to its start")


def test_line_follower_keeps_to_the_line_through_every_corner_of_a_lap(line_follower):
    import corvane.map as table_map

    world = table_map.load_ptmap(EXAMPLE_TABLE)
    lap = first_lap(line_follower.follow_line(world, line_follower.RUN_S))
    # The robot's centre stays on the 2 cm wide line but for the corners it cuts by a few millimetres.
    assert max(world.distance_to_nearest_line(x, y) for x, y in lap) < 1.5
