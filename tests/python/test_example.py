"""The example robot program runs end to end on the bundled table map."""
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]


def test_example_program_follows_the_line_around_the_table():
    run = subprocess.run(
        [sys.executable, str(ROOT / "examples" / "table_run.py"), str(ROOT / "scenes" / "example_table.json")],
        capture_output=True, text=True, timeout=120, check=True)
    reports = re.findall(r"x=\s*(-?[\d.]+) cm\s+y=\s*(-?[\d.]+) cm", run.stdout)
    assert len(reports) == 10
    xs = [float(x) for x, _ in reports]
    ys = [float(y) for _, y in reports]
    # Following the loop takes the robot across most of the table, not round a small circle.
    assert max(xs) - min(xs) > 100 and max(ys) - min(ys) > 60
    assert "Mock Motor" not in run.stderr  # the program filters the motor drivers' info lines
