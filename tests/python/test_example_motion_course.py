"""The example motion course: it runs from any directory, reaches every target and writes its picture."""
import pathlib
import re
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLE = ROOT / "examples" / "motion_course.py"
EXAMPLE_TABLE = ROOT / "scenes" / "example_table.json"
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
REPORT = re.compile(r"^(?P<label>.+?)\s+(?P<cycles>\d+) cycles  at rest: x=\s*(?P<x>[\d.]+) cm  "
                    r"y=\s*(?P<y>[\d.]+) cm  heading=\s*(?P<heading>-?[\d.]+) deg  "
                    r"error to target\s+(?P<error>[\d.]+) cm$")
# Label, where the robot comes to rest (x, y in cm, heading in degrees) and the largest error to the target.
COURSE = [
    ("60 cm ahead", (110.0, 50.0, 0.0), 2.0),
    ("40 cm back", (70.0, 50.0, 0.0), 2.0),
    ("90 cm ahead, half speed", (160.0, 50.0, 0.0), 2.0),
    ("quarter turn left", (160.0, 50.0, 90.0), 1.0),
    ("quarter circle right", (190.0, 80.0, 0.0), 6.0),  # the lagging wheels widen the circle a little
    ("curve up and back", (180.0, 140.0, 150.0), 3.0),
]


def run_example(arguments, cwd):
    return subprocess.run([sys.executable, str(EXAMPLE), *arguments], cwd=cwd, capture_output=True, text=True,
                          timeout=60, check=True)


@pytest.mark.parametrize("arguments,picture", [([], "motion_course.png"),
                                                ([str(EXAMPLE_TABLE), "--picture", "course.png"], "course.png")],
                         ids=["defaults", "map-and-picture"])
def test_drives_the_course_from_another_directory_and_writes_its_picture(arguments, picture, tmp_path):
    run = run_example(arguments, tmp_path)
    reports = [REPORT.match(line) for line in run.stdout.splitlines()[:-1]]
    assert all(reports), run.stdout
    assert [report["label"] for report in reports] == [label for label, _, _ in COURSE]
    for report, (label, (x, y, heading), error) in zip(reports, COURSE):
        rest = (float(report["x"]), float(report["y"]), float(report["heading"]))
        assert rest == (pytest.approx(x, abs=6.0), pytest.approx(y, abs=6.0), pytest.approx(heading, abs=5.0)), label
        assert float(report["error"]) < error, label
    assert "timed out" not in run.stdout
    assert (tmp_path / picture).read_bytes()[:8] == PNG_SIGNATURE
    assert run.stdout.splitlines()[-1] == f"picture of the run: {picture}"
    assert "Mock Motor ctor" not in run.stderr


def test_help_describes_the_arguments(tmp_path):
    run = run_example(["--help"], tmp_path)
    assert "map_file" in run.stdout and "--picture" in run.stdout
    assert not list(tmp_path.iterdir())
