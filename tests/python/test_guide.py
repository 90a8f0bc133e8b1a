"""The guide's programs run and do what it says, and its tables agree with the library.

Every ```python block of docs/guide.md runs in a fresh interpreter, from an empty temporary folder, as
if it were a file in docs/: paths built from `__file__` find the repository's files, as in
docs/first_program.py. A block is a complete program, except a fragment: a block whose first line
starts with "# After the first program" runs appended to docs/first_program.py, so it finds that
program's robot, chassis, odometry source, tuning and `run()` in place and the robot where the program
left it, at (100 cm, 30 cm) facing +y.
"""
import importlib
import pathlib
import re

import pytest

from child_process import run_program

DOCS = pathlib.Path(__file__).resolve().parents[2] / "docs"
GUIDE = (DOCS / "guide.md").read_text()
FIRST_PROGRAM = (DOCS / "first_program.py").read_text()
FRAGMENT_MARKER = "# After the first program"
PYTHON_BLOCK = re.compile(r"^```python\n(.*?)^```", re.S | re.M)
SECTION = re.compile(r"^## (.+)$", re.M)


def guide_blocks():
    """Each Python block of the guide with the title of the section that holds it."""
    blocks = []
    for block in PYTHON_BLOCK.finditer(GUIDE):
        sections = SECTION.findall(GUIDE, 0, block.start())
        blocks.append(pytest.param(block.group(1), id=f"{len(blocks) + 1} {sections[-1] if sections else 'top'}"))
    return blocks


def block_in_section(title, marker):
    """The one block of the section `title` that contains `marker`."""
    (block,) = [param.values[0] for param in guide_blocks() if param.id.endswith(title) and marker in param.values[0]]
    return block


def run_as_docs_program(block, cwd):
    """Runs a guide block as the module docstring says; returns its standard output."""
    source = FIRST_PROGRAM + "\n" + block if block.startswith(FRAGMENT_MARKER) else block
    path = str(DOCS / "guide_block.py")
    returncode, stdout, stderr = run_program(
        f"exec(compile({source!r}, {path!r}, 'exec'), {{'__name__': '__main__', '__file__': {path!r}}})", cwd=cwd)
    assert returncode == 0, stderr
    return stdout


def simulator_pose(output, label):
    """x and y in cm and the heading in degrees from the "simulator: ..." text of the line starting with
    `label`."""
    where = re.search(rf"^{label}.*simulator: x=(\S+) cm, y=(\S+) cm, heading=(\S+) deg", output, re.M)
    assert where is not None, output
    return tuple(map(float, where.groups()))


def test_guide_quotes_the_first_program_as_it_is():
    assert FIRST_PROGRAM in [param.values[0] for param in guide_blocks()]


def test_distance_table_is_what_the_simulator_reads(monkeypatch):
    monkeypatch.syspath_prepend(str(DOCS))
    assert importlib.import_module("distance_curve").curve_table() in GUIDE


@pytest.mark.parametrize("block", guide_blocks())
def test_every_python_block_runs(block, tmp_path):
    run_as_docs_program(block, tmp_path)


def test_first_program_drives_straight_then_turns_left(tmp_path):
    output = run_as_docs_program(FIRST_PROGRAM, tmp_path)
    assert "straight: finished=True" in output and "turn: finished=True" in output
    # Started at (60, 30) facing +x: 40 cm ahead, then a quarter turn counter-clockwise.
    assert simulator_pose(output, "") == (pytest.approx(100, abs=1.5), pytest.approx(30, abs=1.5),
                                          pytest.approx(90, abs=3))


def test_first_programs_loop_stops_the_drive_when_a_step_raises(tmp_path):
    output = run_as_docs_program(FRAGMENT_MARKER + """
class LostSource(odometry.IOdometry):
    \"\"\"The first program's source until its 30th update, which raises.\"\"\"

    def __init__(self) -> None:
        super().__init__()
        self.updates = 0

    def update(self, dt: float) -> None:
        self.updates += 1
        if self.updates == 30:
            raise RuntimeError("odometry lost")
        pose_source.update(dt)

    def get_pose(self) -> foundation.Pose:
        return pose_source.get_pose()

    def get_heading(self) -> float:
        return pose_source.get_heading()

    def get_yaw(self) -> float:
        return pose_source.get_yaw()


try:
    run(motion.TurnMotion(chassis, LostSource(), tuning, turn_config))
except RuntimeError:
    for _ in range(100):
        sim.mock.tick(DT_S)
    print(f"a second later the wheels turn at {left_motor.get_bemf()} and {right_motor.get_bemf()}")
""", tmp_path)
    assert "a second later the wheels turn at 0 and 0" in output


def test_simulator_truth_source_drives_on_from_where_the_robot_stands(tmp_path):
    output = run_as_docs_program(block_in_section("Odometry sources", "class SimulatorTruth"), tmp_path)
    assert "onward: finished=True" in output
    # 20 cm on along +y from (100, 30), the heading held.
    assert simulator_pose(output, "onward") == (pytest.approx(100, abs=1.5), pytest.approx(50, abs=1.5),
                                                pytest.approx(90, abs=3))


def test_sensor_readings_are_the_ones_the_guide_shows(tmp_path):
    output = run_as_docs_program(block_in_section("What the sensors read", "attach_line_sensor"), tmp_path)
    assert f"It prints `{output.splitlines()[-1]}`" in GUIDE
