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
REPORT = re.compile(r"^(?P<label>.+?)\s+(?P<cycles>\d+) cycles  at rest: x=\s*(?P<x>[\d.]+) cm .* "
                    r"error to target\s+(?P<error>[\d.]+) cm$")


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
    assert [report["label"] for report in reports] == ["60 cm ahead", "40 cm back", "90 cm ahead, half speed"]
    assert [float(report["x"]) for report in reports] == pytest.approx([110.0, 70.0, 160.0], abs=2.0)
    assert all(float(report["error"]) < 2.0 for report in reports)
    assert "timed out" not in run.stdout
    assert (tmp_path / picture).read_bytes()[:8] == PNG_SIGNATURE
    assert run.stdout.splitlines()[-1] == f"picture of the run: {picture}"
    assert "Mock Motor ctor" not in run.stderr


def test_help_describes_the_arguments(tmp_path):
    run = run_example(["--help"], tmp_path)
    assert "map_file" in run.stdout and "--picture" in run.stdout
    assert not list(tmp_path.iterdir())
