"""The guide's program and sensor table agree with the library."""
import importlib
import pathlib
import re
import subprocess
import sys

import pytest

DOCS = pathlib.Path(__file__).resolve().parents[2] / "docs"
GUIDE = (DOCS / "guide.md").read_text()


def test_guide_quotes_the_first_program_as_it_is():
    assert (DOCS / "first_program.py").read_text() in re.findall(r"```python\n(.*?)```", GUIDE, re.S)


def test_distance_table_is_what_the_simulator_reads(monkeypatch):
    monkeypatch.syspath_prepend(str(DOCS))
    assert importlib.import_module("distance_curve").curve_table() in GUIDE


def test_first_program_drives_straight_then_turns_left(tmp_path):
    import corvane.foundation  # noqa: F401  (corvane.motion needs it loaded first)

    for name in ("corvane.tavrolo", "corvane.drive", "corvane.odometry", "corvane.motion"):
        pytest.importorskip(name, exc_type=ModuleNotFoundError)
    run = subprocess.run([sys.executable, str(DOCS / "first_program.py")], cwd=tmp_path, capture_output=True,
                         text=True, timeout=120, check=True)
    assert "straight: finished=True" in run.stdout and "turn: finished=True" in run.stdout
    where = re.search(r"simulator: x=(\S+) cm, y=(\S+) cm, heading=(\S+) deg", run.stdout)
    assert where is not None, run.stdout
    x_cm, y_cm, heading_deg = map(float, where.groups())
    # Started at (60, 30) facing +x: 40 cm ahead, then a quarter turn counter-clockwise.
    assert (x_cm, y_cm, heading_deg) == (pytest.approx(100, abs=1.5), pytest.approx(30, abs=1.5),
                                         pytest.approx(90, abs=3))
