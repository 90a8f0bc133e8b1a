"""The example motion course: it runs from any directory, finishes every motion close to its target,
sums the run up in its last line and writes its picture outside the working directory by default, a
picture that shows which way each motion drove."""
import importlib
import math
import os
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

import corvane.map as table_map
import corvane.sim as sim

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLE = ROOT / "examples" / "motion_course.py"
RUN_EXAMPLE = ROOT / "scripts" / "run-example"
EXAMPLE_TABLE = ROOT / "scenes" / "example_table.json"
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
REPORT = re.compile(r"^(?P<label>.+?)\s+(?P<cycles>\d+) cycles  at rest: x=\s*(?P<x>[\d.]+) cm  "
                    r"y=\s*(?P<y>[\d.]+) cm  heading=\s*(?P<heading>-?[\d.]+) deg  "
                    r"error to target\s+(?P<error>[\d.]+) cm,\s+(?P<heading_error>[\d.]+) deg$")
SUMMARY = re.compile(r"^(?P<finished>\d+) of (?P<motions>\d+) motions finished; largest position error "
                     r"(?P<error>\d+\.\d) cm; largest heading error (?P<heading_error>\d+\.\d) deg$")
# Label and where the robot should come to rest (x, y in cm, heading in degrees), worked out by hand
# from the start pose (50 cm, 50 cm, facing +x) and the course.
COURSE = [
    ("60 cm ahead", (110.0, 50.0, 0.0)),
    ("40 cm back", (70.0, 50.0, 0.0)),
    ("90 cm ahead, half speed", (160.0, 50.0, 0.0)),
    ("quarter turn left", (160.0, 50.0, 90.0)),
    ("quarter circle right", (190.0, 80.0, 0.0)),
    ("curve up and back", (180.0, 135.0, 150.0)),  # facing along the curve's end, up and to the left
    ("half circle left", (160.0, 100.0, -30.0)),  # 40 cm to the left of where the curve ended, facing back
]
LARGEST_ERROR_CM, LARGEST_HEADING_ERROR_DEG = 3.0, 2.0


def run_example(arguments, cwd, temp_dir):
    environment = {**os.environ, "TMPDIR": str(temp_dir)}
    return subprocess.run([sys.executable, str(EXAMPLE), *arguments], cwd=cwd, env=environment,
                          capture_output=True, text=True, timeout=60, check=True)


@pytest.fixture
def folders(tmp_path):
    """An empty working directory and the temporary folder the example sees."""
    (tmp_path / "work").mkdir()
    (tmp_path / "temp").mkdir()
    return tmp_path / "work", tmp_path / "temp"


@pytest.mark.parametrize("arguments,picture,printed", [
    ([], "temp/motion_course.png", "{temp}/motion_course.png"),
    ([str(EXAMPLE_TABLE), "--picture", "course.png"], "work/course.png", "course.png"),
], ids=["defaults", "map-and-picture"])
def test_drives_the_course_from_another_directory_and_sums_it_up(arguments, picture, printed, folders, tmp_path):
    work, temp = folders
    run = run_example(arguments, work, temp)
    *report_lines, picture_line, summary_line = run.stdout.splitlines()
    reports = [REPORT.match(line) for line in report_lines]
    assert all(reports), run.stdout
    assert [report["label"] for report in reports] == [label for label, _ in COURSE]
    for report, (label, (x, y, heading)) in zip(reports, COURSE):
        rest = (float(report["x"]), float(report["y"]), float(report["heading"]))
        assert rest == (pytest.approx(x, abs=3.0), pytest.approx(y, abs=3.0), pytest.approx(heading, abs=3.0)), label
    summary = SUMMARY.match(summary_line)
    assert summary, run.stdout
    assert summary["finished"] == summary["motions"] == str(len(COURSE))
    assert "timed out" not in run.stdout
    assert float(summary["error"]) == max(float(report["error"]) for report in reports) <= LARGEST_ERROR_CM
    assert (float(summary["heading_error"]) == max(float(report["heading_error"]) for report in reports)
            <= LARGEST_HEADING_ERROR_DEG)
    assert picture_line == "picture of the run: " + printed.format(temp=temp)
    assert (tmp_path / picture).read_bytes()[:8] == PNG_SIGNATURE
    # Nothing but the picture asked for lands in the working directory.
    assert list(work.iterdir()) == ([tmp_path / picture] if picture.startswith("work/") else [])
    assert "Mock Motor ctor" not in run.stderr


def test_help_describes_the_arguments_and_where_the_picture_goes(folders):
    work, temp = folders
    run = run_example(["--help"], work, temp)
    assert run.stdout.startswith("usage: motion_course.py ")
    assert "map_file" in run.stdout and "--picture" in run.stdout
    assert "temporary folder" in run.stdout
    assert run.stderr == ""  # not even the motors' stop at exit
    assert not list(work.iterdir()) and not list(temp.iterdir())


@pytest.fixture
def built_clone(tmp_path):
    """A clone whose setup and build are done, so that scripts/run-example only runs the example: its
    own copy of the script beside setup and install steps that do nothing, with this clone's virtual
    environment and examples."""
    scripts = tmp_path / "clone" / "scripts"
    scripts.mkdir(parents=True)
    shutil.copy2(RUN_EXAMPLE, scripts / "run-example")
    for step in ("setup", "install"):
        (scripts / step).write_text("#!/bin/sh\n")
        (scripts / step).chmod(0o755)
    for folder in (".venv", "examples"):
        (tmp_path / "clone" / folder).symlink_to(ROOT / folder)
    return tmp_path / "clone"


def run_clone(clone, arguments, cwd):
    return subprocess.run([str(clone / "scripts" / "run-example"), *arguments], cwd=cwd, capture_output=True,
                          text=True, timeout=60)


@pytest.mark.parametrize("arguments,exit_code,output", [(["--help"], 0, "stdout"), (["--no-such-option"], 2, "stderr")],
                         ids=["help", "wrong argument"])
def test_run_example_names_itself_in_the_usage_line_and_adds_no_log_line(built_clone, folders, arguments, exit_code,
                                                                        output):
    work, _ = folders
    run = run_clone(built_clone, arguments, work)
    assert run.returncode == exit_code, run.stderr
    assert getattr(run, output).startswith("usage: scripts/run-example [-h] [--picture PICTURE] [map_file]\n")
    assert "[info]" not in run.stdout + run.stderr


@pytest.mark.parametrize("map_file,text,error", [
    ("bad.yaml", "garbage: [",
     "ptmap parse error: yaml-cpp: error at line 1, column 1: end of sequence flow not found"),
    ("missing.yaml", None, "cannot open ptmap file: missing.yaml"),
    ("no_width.yaml", "format: plaitwork-table-map\nversion: 1\ntable: {heightCm: 100}\n",
     'invalid node; first invalid key: "widthCm"'),
], ids=["not YAML", "missing", "refused by the YAML parser"])
def test_run_example_ends_on_a_map_that_does_not_load_with_one_line(built_clone, folders, map_file, text, error):
    work, _ = folders
    if text is not None:
        (work / map_file).write_text(text)
    run = run_clone(built_clone, [map_file], work)
    # As a wrong argument ends it, without the usage line and the traceback.
    assert (run.returncode, run.stdout, run.stderr) == (2, "", f"scripts/run-example: error: {error}\n")


def test_the_picture_shows_which_way_each_motion_drove(monkeypatch):
    monkeypatch.syspath_prepend(str(ROOT / "examples"))
    example, picture = importlib.import_module("motion_course"), importlib.import_module("table_picture")
    robot = sim.RobotConfig()
    sim.mock.configure(robot, sim.SimMotorMap(), table_map.load_ptmap(EXAMPLE_TABLE), example.START_POSE)
    course = example.drive_course(example.build_chassis(robot))
    places = {mark.label: picture.travel_arrow_places(mark.travelled) for mark in course.marks}
    assert [label for label, found in places.items() if not found] == ["quarter turn left"]
    # Halfway round the quarter circle to the right, from facing +y to facing +x, the robot drives at 45°.
    for label, direction_deg in [("60 cm ahead", 0), ("40 cm back", 180), ("90 cm ahead, half speed", 0),
                                 ("quarter circle right", 45)]:
        (_, direction), *_ = places[label]
        assert abs(math.remainder(math.degrees(direction) - direction_deg, 360)) <= 3, label
