"""The guide's programs run and do what it says, its tables agree with the library and its figures
with what the simulator does.

Every ```python block of docs/guide.md runs in a fresh interpreter as a program file of one's own, from
an empty temporary folder outside the clone, as the guide promises for the first program; except a block
whose first line starts with "# From the clone's root folder", which reads the clone's files by paths
relative to it and runs from there. A block is a complete program, except a fragment: a block whose
first line starts with "# After the first program" runs appended to docs/first_program.py, so it finds
that program's robot, chassis, odometry source, tuning and `run()` in place and the robot where the
program left it, at (100 cm, 30 cm) facing +y. A fragment that goes on "and the blocks above that follow
it" runs as a reader types it: appended to the first program and every fragment before it, in order.
"""
import ast
import importlib
import math
import pathlib
import re
import subprocess
import sys

import pytest

import corvane.foundation as foundation
import corvane.hal as hal
import corvane.map as table_map
import corvane.sim as sim
import corvane.tavrolo as tavrolo
import corvane.drive as drive
import corvane.odometry as odometry
import corvane.motion as motion
from child_process import TIMEOUT_S, run_program
from motion_support import attach_open_floor, distance_to_polyline

ROOT = pathlib.Path(__file__).resolve().parents[2]
DOCS = ROOT / "docs"
GUIDE = (DOCS / "guide.md").read_text()
FIRST_PROGRAM = (DOCS / "first_program.py").read_text()
FRAGMENT_MARKER = "# After the first program"
AFTER_THE_FRAGMENTS_ABOVE_MARKER = FRAGMENT_MARKER + " and the blocks above that follow it"
CLONE_ROOT_MARKER = "# From the clone's root folder"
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


def guide_fragments():
    """The guide's fragments, in order."""
    return [param.values[0] for param in guide_blocks() if param.values[0].startswith(FRAGMENT_MARKER)]


def typed_in_order(fragments):
    """One program file: the first program, then `fragments` one after the other."""
    return "\n".join([FIRST_PROGRAM, *fragments])


def program_of(block):
    """The program file that a reader has typed to run `block`, as the module docstring says."""
    if block.startswith(AFTER_THE_FRAGMENTS_ABOVE_MARKER):
        fragments = guide_fragments()
        return typed_in_order(fragments[:fragments.index(block) + 1])
    if block.startswith(FRAGMENT_MARKER):
        return typed_in_order([block])
    return block


def run_guide_program(block, folder):
    """Runs a guide block as the module docstring says, its program file in `folder` (an empty folder of
    the test's); returns its standard output and standard error."""
    return run_program_file(program_of(block), folder, ROOT if block.startswith(CLONE_ROOT_MARKER) else folder)


def run_program_file(source, folder, cwd):
    """Runs `source` as the program file my_program.py in `folder`, from `cwd`; returns its standard output
    and standard error."""
    program = folder / "my_program.py"
    program.write_text(source)
    returncode, stdout, stderr = run_program(
        f"import runpy; runpy.run_path({str(program)!r}, run_name='__main__')", cwd=cwd)
    assert returncode == 0, stderr
    return stdout, stderr


def simulator_pose(output, label):
    """x and y in cm and the heading in degrees from the "simulator: ..." text of the line starting with
    `label`."""
    where = re.search(rf"^{label}.*simulator: x=(\S+) cm, y=(\S+) cm, heading=(\S+) deg", output, re.M)
    assert where is not None, output
    return tuple(map(float, where.groups()))


@pytest.mark.parametrize("name", ["first_program.py", "mecanum_program.py"])
def test_guide_quotes_each_program_of_the_docs_folder_as_it_is(name):
    assert (DOCS / name).read_text() in [param.values[0] for param in guide_blocks()]


def test_distance_table_is_what_the_simulator_reads(monkeypatch):
    monkeypatch.syspath_prepend(str(DOCS))
    assert importlib.import_module("distance_curve").curve_table() in GUIDE


@pytest.mark.parametrize("block", guide_blocks())
def test_every_python_block_runs(block, tmp_path):
    run_guide_program(block, tmp_path)


def test_first_program_drives_straight_then_turns_left(tmp_path):
    output, _ = run_guide_program(FIRST_PROGRAM, tmp_path)
    assert "straight: finished=True" in output and "turn: finished=True" in output
    # Started at (60, 30) facing +x: 40 cm ahead, then a quarter turn counter-clockwise.
    assert simulator_pose(output, "") == (pytest.approx(100, abs=1.5), pytest.approx(30, abs=1.5),
                                          pytest.approx(90, abs=3))


def test_first_programs_loop_stops_the_drive_when_a_step_raises(tmp_path):
    output, _ = run_guide_program(FRAGMENT_MARKER + """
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


def assert_drove_on_from_where_the_first_program_left_it(output):
    assert "onward: finished=True" in output
    # 20 cm on along +y from (100, 30), the heading held.
    assert simulator_pose(output, "onward") == (pytest.approx(100, abs=1.5), pytest.approx(50, abs=1.5),
                                                pytest.approx(90, abs=3))


def assert_printed_as_the_guide_says(output, start):
    """The guide quotes, as "It prints `...`", the line of `output` that begins with `start`."""
    (line,) = [line for line in output.splitlines() if line.startswith(start)]
    assert f"It prints `{line}`" in GUIDE


def test_simulator_truth_source_drives_on_from_where_the_robot_stands(tmp_path):
    output, _ = run_guide_program(block_in_section("Odometry sources", "class SimulatorTruth"), tmp_path)
    assert_drove_on_from_where_the_first_program_left_it(output)


SENSOR_LINE_START = "line sensors"


@pytest.mark.parametrize("title,marker,start", [("What the sensors read", "attach_line_sensor", SENSOR_LINE_START),
                                               ("Table maps", "load_ptmap", "240 x 160 cm")])
def test_blocks_print_what_the_guide_says_they_print(title, marker, start, tmp_path):
    output, _ = run_guide_program(block_in_section(title, marker), tmp_path)
    assert_printed_as_the_guide_says(output, start)


def test_first_program_ends_a_little_differently_every_run(tmp_path):
    """The IMU's noise reaches the drive's turn loop: runs end apart, by a hair."""
    full_precision_end = FRAGMENT_MARKER + "\nprint(repr((truth.x, truth.y, truth.theta)))\n"
    first, second = (ast.literal_eval(run_guide_program(full_precision_end, tmp_path)[0].splitlines()[-1])
                     for _ in range(2))
    assert first != second
    assert math.dist(first[:2], second[:2]) < 0.1 and abs(first[2] - second[2]) < math.radians(0.5)


@pytest.mark.parametrize("module", ["corvane.motion", "corvane.quillet"])
def test_guide_quotes_the_import_error_of_a_module_loaded_too_early(module, tmp_path):
    returncode, _, stderr = run_program(f"import {module}", cwd=tmp_path)
    assert returncode != 0
    assert f"`import {module}` alone fails with\n  `{stderr.splitlines()[-1]}`" in GUIDE


# ---- The first program's turn on the drive's default configuration ----

def edited_first_program(edits):
    """docs/first_program.py with each edit, (a line of the program, what takes its place), made."""
    program = FIRST_PROGRAM
    for line, replacement in edits:
        assert program.count(line) == 1, line
        program = program.replace(line, replacement)
    return program


DEFAULT_DRIVE = [("chassis = drive.Drive(kinematics, velocity_control, imu)\n",
                  "chassis = drive.Drive(kinematics, drive.ChassisVelocityControlConfig(), imu)\n")]
DEFAULT_HEADING_GAINS = [("tuning.heading.kp = 14.0  # (rad/s) per rad\n", ""),
                         ("tuning.heading.ki = 1.0  # (rad/s) per (rad·s)\n", "")]
TURN_KS = [("turn_config.target_angle_rad = math.pi / 2\n",
            "turn_config.target_angle_rad = math.pi / 2\nturn_config.kS = 0.5\n")]
# The simulator's heading after every step of the loop, to see how far past its target the turn went.
HEADINGS_KEPT = [("def run(active: motion.Motion) -> float:\n",
                  "headings = []\n\n\ndef run(active: motion.Motion) -> float:\n"),
                 ("            sim.mock.tick(DT_S)\n",
                  "            sim.mock.tick(DT_S)\n            headings.append(sim.mock.pose().theta)\n")]
TURN_PAST_ITS_TARGET = """
target_rad = turn_config.target_angle_rad
print(f"past: {math.degrees(truth.theta - target_rad)} at the end, {math.degrees(max(headings) - target_rad)} at most")
"""


@pytest.mark.parametrize("edits,finishes_after_s,end_past_deg,most_past_deg", [
    (DEFAULT_DRIVE, 1.30, 1.61, 1.66),
    (DEFAULT_DRIVE + DEFAULT_HEADING_GAINS, None, 4.00, 4.00),
    (DEFAULT_DRIVE + DEFAULT_HEADING_GAINS + TURN_KS, 1.67, -0.54, 7.23),
], ids=["the first program's heading gains", "default heading gains", "default heading gains, kS 0.5"])
def test_the_first_programs_turn_on_the_default_drive_finishes_by_the_heading_gains(
        edits, finishes_after_s, end_past_deg, most_past_deg, tmp_path):
    program = edited_first_program(edits + HEADINGS_KEPT) + TURN_PAST_ITS_TARGET
    output, _ = run_program_file(program, tmp_path, tmp_path)
    if finishes_after_s is None:
        assert "turn: finished=False" in output
    else:
        assert f"turn: finished=True after {finishes_after_s:.2f} s" in output
    end, most = map(float, re.search(r"^past: (\S+) at the end, (\S+) at most$", output, re.M).groups())
    assert (end, most) == (pytest.approx(end_past_deg, abs=0.005), pytest.approx(most_past_deg, abs=0.005))


def test_the_first_programs_turn_on_the_default_drive_ends_alike_every_run(tmp_path):
    program = edited_first_program(DEFAULT_DRIVE + HEADINGS_KEPT) + TURN_PAST_ITS_TARGET
    first, second = (re.search(r"^past: .*$", run_program_file(program, tmp_path, tmp_path)[0], re.M)[0]
                     for _ in range(2))
    assert first == second


# ---- A mecanum robot ----

MECANUM_PROGRAM = (DOCS / "mecanum_program.py").read_text()
MECANUM_START = "sim.Pose2D(100.0, 60.0, 0.0)"
MECANUM_MOVE = re.compile(r"^(.+): (\S+) cm ahead, (\S+) cm to the left, turned (\S+) deg$", re.M)


def test_the_mecanum_program_prints_what_the_guide_shows(tmp_path):
    output, _ = run_program_file(MECANUM_PROGRAM, tmp_path, tmp_path)
    assert "".join(f"    {line}\n" for line in output.splitlines()) in GUIDE


@pytest.mark.parametrize("start_heading_rad", [0.0, 2.0], ids=["facing +x, as the program starts", "turned 2 rad"])
def test_each_wheel_sign_pattern_moves_a_mecanum_robot_its_own_way_in_its_own_frame(start_heading_rad, tmp_path):
    """Each move, from the simulator's poses before and after it, as (ahead, to the left, turned), each 1,
    -1 or 0 (less than the 0.1 cm or 0.1° that the program prints)."""
    assert MECANUM_PROGRAM.count(MECANUM_START) == 1
    program = MECANUM_PROGRAM.replace(MECANUM_START, f"sim.Pose2D(100.0, 60.0, {start_heading_rad})")
    output, _ = run_program_file(program, tmp_path, tmp_path)
    directions = {name: tuple((float(figure) > 0) - (float(figure) < 0) for figure in figures)
                  for name, *figures in MECANUM_MOVE.findall(output)}
    assert directions == {"forward": (1, 0, 0), "strafe left": (0, 1, 0), "turn left": (0, 0, 1)}


# ---- Several runs in one program ----

FRESH_ROBOT_AT_THE_START = "sim.mock.configure(robot, sim.SimMotorMap(), world, sim.Pose2D(60.0, 30.0, 0.0))\n"


def test_the_fragments_typed_in_order_into_one_file_do_what_each_does_and_claim_no_port_twice(tmp_path):
    """The reader's file: the first program, then every fragment of the guide, in order. The second run
    builds everything anew, so its motors and IMU find their ports free."""
    output, log = run_program_file(typed_in_order(guide_fragments()), tmp_path, tmp_path)
    assert_printed_as_the_guide_says(output, SENSOR_LINE_START)
    assert_drove_on_from_where_the_first_program_left_it(output)
    assert "again: finished=True" in output
    assert simulator_pose(output, "again") == (pytest.approx(100, abs=1.5), pytest.approx(30, abs=1.5),
                                               pytest.approx(0, abs=3))
    assert "already in use" not in log and "already initialized" not in log


def test_a_drive_kept_across_configure_lurches_and_its_devices_keep_their_ports(tmp_path):
    output, log = run_guide_program(FRAGMENT_MARKER + "\n" + FRESH_ROBOT_AT_THE_START + """
chassis.set_velocity(foundation.ChassisVelocity(0.0, 0.0, 0.0))
for _ in range(100):
    chassis.update(DT_S)
    sim.mock.tick(DT_S)
print(f"moved {sim.mock.pose().x - 60.0:.1f} cm")
new_motor, new_imu = hal.Motor(0), hal.IMU()
""", tmp_path)
    assert float(re.search(r"^moved (\S+) cm", output, re.M)[1]) == pytest.approx(31, abs=1.5)
    assert "Motor port 0 is already in use!" in log and "IMU is already initialized!" in log


def test_an_odometry_source_kept_across_configure_sends_the_next_line_to_the_tables_edge(tmp_path):
    output, _ = run_guide_program(FRAGMENT_MARKER + """
del straight, turn, chassis, kinematics, left_motor, right_motor, imu  # all but the odometry source
""" + FRESH_ROBOT_AT_THE_START + """
kinematics = tavrolo.DifferentialKinematics(hal.Motor(0), hal.Motor(1), wheelbase=robot.track_width_m,
                                            wheel_radius=robot.wheel_radius_m)
chassis = drive.Drive(kinematics, velocity_control, hal.IMU())
again = motion.LinearMotion(chassis, pose_source, tuning, straight_config)
run(again)
truth = sim.mock.pose()
print(f"again: finished={again.is_finished()}; "
      f"simulator: x={truth.x:.1f} cm, y={truth.y:.1f} cm, heading={math.degrees(truth.theta):.1f} deg")
""", tmp_path)
    assert "again: finished=False" in output
    # Pressed against the table's right edge, 200 cm, by the front half of its 18 cm body.
    assert simulator_pose(output, "again")[:2] == (pytest.approx(191, abs=0.5), pytest.approx(30, abs=1.5))


# ---- The spline's traps, with the first program's drive and tuning (the example's) ----

MOTION_TIMEOUT_S = 60.0
STRAIGHT_PATH_M = [(0.5, 0.3)]


@pytest.fixture
def example(monkeypatch):
    """The example motion course, whose drive and tuning are the first program's, with the robot on an
    open floor at the origin, facing +x."""
    monkeypatch.syspath_prepend(str(ROOT / "examples"))
    attach_open_floor(sim.Pose2D(0.0, 0.0, 0.0))
    return importlib.import_module("motion_course")


class CourseRobot:
    """One chassis built and tuned as the example's, and the robot's positions (cm) through the motions run
    on it."""

    def __init__(self, example):
        self.example = example
        self.chassis = example.build_chassis(sim.RobotConfig())
        self.pose_source = odometry.BridgeOdometry()
        self.tuning = example.make_tuning()
        self.positions = []

    def run(self, active):
        for _ in range(round(MOTION_TIMEOUT_S / self.example.DT_S)):
            if active.is_finished():
                break
            active.update(self.example.DT_S)
            sim.mock.tick(self.example.DT_S)
            pose = sim.mock.pose()
            self.positions.append((pose.x, pose.y))
        return active

    def spline(self, waypoints_m, **headings):
        config = self.example.curve_config(waypoints_m)
        for name, value in headings.items():
            setattr(config, name, value)
        return self.run(motion.SplineMotion(self.chassis, self.pose_source, self.tuning, config))

    def turn(self, angle_rad):
        config = self.example.turn_config(angle_rad)
        return self.run(motion.TurnMotion(self.chassis, self.pose_source, self.tuning, config))

    def strays_cm(self, path_cm):
        return max(distance_to_polyline(path_cm, position) for position in self.positions)


def circle_laps(laps, radius_m=0.3, waypoints_per_lap=8):
    """Waypoints round the circle to the left of the start, starting along +x, ending where it started."""
    angles = [math.tau * k / waypoints_per_lap for k in range(1, laps * waypoints_per_lap + 1)]
    return [(radius_m * math.sin(angle), radius_m * (1.0 - math.cos(angle))) for angle in angles]


@pytest.mark.parametrize("headings,strays_cm,misses_cm", [
    ({}, 0.2, 0.2),
    ({"final_heading_rad": math.pi / 2}, 11.8, 14.4),
    ({"headings_rad": [math.pi / 2]}, 11.8, 14.4),
], ids=["heading along the path", "final heading", "heading per waypoint"])
def test_a_spline_heading_other_than_the_paths_pulls_the_robot_off_it(example, headings, strays_cm, misses_cm):
    robot = CourseRobot(example)
    assert robot.spline(STRAIGHT_PATH_M, **headings).is_finished()
    path_cm = example.spline_path((0.0, 0.0, 0.0), STRAIGHT_PATH_M)
    assert robot.strays_cm(path_cm) == pytest.approx(strays_cm, abs=0.5)
    assert math.dist(robot.positions[-1], path_cm[-1]) == pytest.approx(misses_cm, abs=0.5)


@pytest.mark.parametrize("waypoint_m,final_heading_rad,side", [((0.5, 0.3), math.pi / 2, 1),
                                                               ((0.5, -0.3), -math.pi / 2, -1)],
                         ids=["pulled to the left", "pulled to the right"])
def test_cross_track_is_positive_to_the_left_of_the_path_and_negative_to_its_right(example, waypoint_m,
                                                                                 final_heading_rad, side):
    robot = CourseRobot(example)
    records = robot.spline([waypoint_m], final_heading_rad=final_heading_rad).get_telemetry()
    strays_cm = robot.strays_cm(example.spline_path((0.0, 0.0, 0.0), [waypoint_m]))
    assert side * max(side * record.cross_track_m for record in records) == pytest.approx(side * strays_cm / 100,
                                                                                          abs=0.005)


def test_a_spline_out_and_back_turns_back_early(example):
    robot = CourseRobot(example)
    robot.spline([(1.0, 0.0), (0.0, 0.0)])
    assert max(x for x, _ in robot.positions) == pytest.approx(81, abs=1.5)


def test_out_and_back_in_two_splines_reaches_the_far_end(example):
    robot = CourseRobot(example)
    legs = [robot.spline([(1.0, 0.0)]), robot.turn(math.pi), robot.spline([(1.0, 0.0)])]
    assert all(leg.is_finished() for leg in legs)
    assert max(x for x, _ in robot.positions) == pytest.approx(100, abs=1.0)
    assert math.dist(robot.positions[-1], (0.0, 0.0)) < 1.5


@pytest.mark.parametrize("laps,strays_far", [(2, False), (4, True)], ids=["two laps", "four laps"])
def test_laps_in_one_spline_stray_once_a_lap_is_within_a_quarter_of_its_length(example, laps, strays_far, capfd):
    robot = CourseRobot(example)
    assert robot.spline(circle_laps(laps)).is_finished()
    strays_cm = robot.strays_cm(example.spline_path((0.0, 0.0, 0.0), circle_laps(laps)))
    assert strays_cm > 40.0 if strays_far else strays_cm < 2.0
    assert capfd.readouterr().err.count("SplineMotion: cross-track error") == (1 if strays_far else 0)


def test_laps_in_splines_of_their_own_keep_to_the_circle_when_turned_back_between_them(example):
    robot = CourseRobot(example)
    lap_ends_deg = []
    for _ in range(4):
        assert robot.spline(circle_laps(1)).is_finished()
        lap_ends_deg.append(math.degrees(robot.pose_source.get_heading()))
        robot.turn(-robot.pose_source.get_heading())
    lap_cm = example.spline_path((0.0, 0.0, 0.0), circle_laps(1))
    # Each lap ends facing along its last stretch, 22° short of a full turn, not the way it started.
    assert lap_ends_deg == [pytest.approx(math.degrees(example.heading_along(lap_cm)), abs=2.5)] * 4
    assert robot.strays_cm(lap_cm) < 6.0


# ---- The loop and the telemetry, with the first program's drive and tuning (the example's) ----

class OdometryLost(odometry.IOdometry):
    """The odometry bridge until its update number `lost_at`, which raises."""

    def __init__(self, bridge, lost_at):
        super().__init__()
        self.bridge, self.lost_at, self.updates = bridge, lost_at, 0

    def update(self, dt):
        self.updates += 1
        if self.updates == self.lost_at:
            raise RuntimeError("odometry lost")
        self.bridge.update(dt)

    def get_pose(self):
        return self.bridge.get_pose()

    def get_heading(self):
        return self.bridge.get_heading()

    def get_yaw(self):
        return self.bridge.get_yaw()


# The guide gives these distances to a tenth of a centimetre.
GUIDE_ROUNDING_CM = 0.05


@pytest.mark.parametrize("hard_stop,least_cm,most_cm", [(False, 28.9, 31.3), (True, 2.8, 2.9)],
                         ids=["rolls on", "coasts after hard_stop"])
def test_after_an_error_in_a_straight_line_the_robot_rolls_on_unless_the_drive_is_stopped(
        example, hard_stop, least_cm, most_cm):
    robot = CourseRobot(example)
    robot.tuning.linear = motion.AxisConstraints(max_velocity=0.3, acceleration=0.5)
    cruising = OdometryLost(robot.pose_source, lost_at=150)  # 1.5 s in, at full speed
    with pytest.raises(RuntimeError, match="odometry lost"):
        robot.run(motion.LinearMotion(robot.chassis, cruising, robot.tuning, example.straight_line(2.0, 1.0, 0.0)))
    where_it_failed_cm = sim.mock.pose().x
    if hard_stop:
        robot.chassis.hard_stop()
    for _ in range(round(1.0 / example.DT_S)):
        sim.mock.tick(example.DT_S)
    # Without the stop the wheels keep their last command, 11 or 12 encoder ticks per 5 ms (28.8 or 31.4 cm/s),
    # for the whole second.
    moved_cm = sim.mock.pose().x - where_it_failed_cm
    assert least_cm - GUIDE_ROUNDING_CM <= moved_cm <= most_cm + GUIDE_ROUNDING_CM


def diagonal_ahead(distance_m):
    config = motion.DiagonalMotionConfig()
    config.distance_m = distance_m
    return config


MOTIONS_WITH_TELEMETRY = {
    "linear": lambda example: (motion.LinearMotion, example.straight_line(0.3, 1.0, 0.0)),
    "diagonal": lambda example: (motion.DiagonalMotion, diagonal_ahead(0.3)),
    "arc": lambda example: (motion.ArcMotion, example.arc_config(0.3, math.pi / 2)),
    "spline": lambda example: (motion.SplineMotion, example.curve_config(STRAIGHT_PATH_M)),
}


@pytest.mark.parametrize("name", MOTIONS_WITH_TELEMETRY)
def test_a_motion_records_every_update_but_the_one_that_finishes_it(example, name):
    robot = CourseRobot(example)
    cls, config = MOTIONS_WITH_TELEMETRY[name](example)
    active = robot.run(cls(robot.chassis, robot.pose_source, robot.tuning, config))
    assert active.is_finished()
    assert len(active.get_telemetry()) == len(robot.positions) - 1
    active.update(example.DT_S)
    assert len(active.get_telemetry()) == len(robot.positions) - 1


def test_a_turn_motion_has_no_telemetry():
    assert not hasattr(motion.TurnMotion, "get_telemetry")


# ---- Driving into walls ----

WALL_Y_CM, START_X_CM = 100.0, 200.0


def wrapped(angle_rad):
    return math.remainder(angle_rad, 2.0 * math.pi)


def walled_table(width_cm, height_cm, walls, wall_width_cm):
    """A table with `walls` given as (x0, y0, x1, y1), all of one width."""
    world = table_map.WorldMap()
    world.widthCm, world.heightCm = width_cm, height_cm
    world.segments = [table_map.MapSegment(table_map.SegmentKind.Wall, *wall, wall_width_cm) for wall in walls]
    return world


def drive_among_walls(example, walls, start, velocity, tick_s, seconds=3.0):
    """The example's drive, commanded `velocity`, takes the robot from `start` on a 400 x 200 cm table with
    `walls` (thin, as (x0, y0, x1, y1)) for `seconds` of ticks of `tick_s`. Returns the robot's pose, the
    heading that the odometry bridge reports and the heading added up from the IMU's turn rate, both from
    the start."""
    world = walled_table(400.0, 200.0, walls, 0.0)
    robot = sim.RobotConfig()
    sim.mock.configure(robot, sim.SimMotorMap(), world, start)
    imu = hal.IMU()
    kinematics = tavrolo.DifferentialKinematics(hal.Motor(0), hal.Motor(1), robot.track_width_m,
                                                robot.wheel_radius_m)
    chassis = drive.Drive(kinematics, example.velocity_control(), imu)
    bridge = odometry.BridgeOdometry()
    chassis.set_velocity(velocity)
    imu_heading = 0.0
    for _ in range(round(seconds / tick_s)):
        chassis.update(tick_s)
        sim.mock.tick(tick_s)
        imu_heading += imu.get_yaw_rate() * tick_s
    bridge.update(tick_s)
    return sim.mock.pose(), bridge.get_heading(), imu_heading


@pytest.mark.parametrize("speed_mps,heading_rad,tick_s,turned_by_the_wall_rad", [
    (0.25, math.pi / 4, 0.01, 0.0),
    (0.25, math.pi / 4, 0.05, -math.pi / 4),
    (-0.25, -3 * math.pi / 4, 0.05, -math.pi / 4),
], ids=["forward, 2.5 mm a tick", "forward, 12.5 mm a tick", "backing, 12.5 mm a tick"])
def test_a_wall_turns_the_robot_unseen_by_the_imu_only_when_a_tick_moves_it_more_than_1_cm(
        example, speed_mps, heading_rad, tick_s, turned_by_the_wall_rad):
    """The robot starts 30 cm below a wall and meets it at 45°, driving along +x or backing along +x."""
    start = sim.Pose2D(START_X_CM, WALL_Y_CM - 30.0, heading_rad)
    pose, bridge_heading, imu_heading = drive_among_walls(
        example, [(0.0, WALL_Y_CM, 400.0, WALL_Y_CM)], start, foundation.ChassisVelocity(speed_mps, 0.0, 0.0), tick_s)
    # At the wall, and moved along it the way it was going.
    assert WALL_Y_CM - 15.0 < pose.y < WALL_Y_CM and pose.x - START_X_CM > 20.0
    assert wrapped(pose.theta - heading_rad) == pytest.approx(turned_by_the_wall_rad, abs=math.radians(2))
    assert bridge_heading == pytest.approx(turned_by_the_wall_rad, abs=math.radians(2))
    assert imu_heading - bridge_heading == pytest.approx(-turned_by_the_wall_rad, abs=0.05)


def test_a_robot_held_by_walls_turns_by_the_imu_but_not_on_the_table(example):
    """A corridor exactly as wide as the robot: the drive turns the wheels at 0.5 rad/s for 2 s."""
    corridor = [(0.0, WALL_Y_CM, 400.0, WALL_Y_CM), (0.0, WALL_Y_CM - 18.0, 400.0, WALL_Y_CM - 18.0)]
    start = sim.Pose2D(START_X_CM - 100.0, WALL_Y_CM - 9.0, 0.0)
    pose, bridge_heading, imu_heading = drive_among_walls(
        example, corridor, start, foundation.ChassisVelocity(0.2, 0.0, 0.5), 0.01, seconds=2.0)
    assert pose.theta == 0.0 and bridge_heading == pytest.approx(0.0, abs=1e-6)
    assert pose.x - start.x > 20.0
    assert imu_heading == pytest.approx(1.0, abs=0.1)


def mecanum_beside_walls(walls, start):
    """A mecanum robot on a 240 x 160 cm table with `walls` of width 2, as (x0, y0, x1, y1)."""
    motors = sim.SimMotorMap()
    motors.kind = sim.DrivetrainKind.MECANUM
    robot = sim.SimWorld()
    robot.configure(sim.RobotConfig(), motors)
    robot.set_map(walled_table(240.0, 160.0, walls, 2.0))
    robot.set_pose(start)
    return robot


def hold_wheels(robot, wheels, ticks, tick_s=0.05):
    for port, percent in enumerate(wheels):
        robot.set_motor_command(port, percent)
    for _ in range(ticks):
        robot.tick(tick_s)


FORWARD, STRAFE_LEFT, STRAFE_RIGHT = (60, 60, 60, 60), (60, -60, -60, 60), (-60, 60, 60, -60)


@pytest.mark.parametrize("start,press,along,end", [
    (sim.Pose2D(50.0, 80.0, 0.0), STRAFE_LEFT, FORWARD, (207.8, 91.0)),
    (sim.Pose2D(100.0, 80.0, math.pi / 2), FORWARD, STRAFE_RIGHT, (231.0, 91.0)),
], ids=["squared up by strafing, then driven forward", "front on the wall, then strafing right"])
def test_a_robot_square_to_a_wall_moves_along_it_past_its_end_and_joints_without_turning(start, press, along, end):
    """Two walls laid end to end, their face at y = 100 cm, joined at x = 100 cm and ending at x = 200 cm."""
    robot = mecanum_beside_walls([(20.0, 101.0, 100.0, 101.0), (100.0, 101.0, 200.0, 101.0)], start)
    hold_wheels(robot, press, 20)
    assert robot.pose.y == pytest.approx(91.0, abs=1e-3)
    hold_wheels(robot, along, 60)
    assert (robot.pose.x, robot.pose.y) == pytest.approx(end, abs=0.05)
    assert robot.pose.theta == start.theta


# ---- The programs behind the guide's varying figures, run as the guide says ----
#
# Each figure that differs from run to run is given as a range that already carries its margin (the guide
# says how wide): a reader's own runs must lie inside it as printed, and so must the test's, with no
# margin of its own.

GUIDE_NUMBER = r"(−?\d+\.\d+)"


def guide_range(words):
    """The range that `words`, with {} for each of its two ends, gives in the guide, lowest first; a space in
    `words` matches wherever the guide wraps its lines."""
    pattern = r"\s+".join(re.escape(word) for word in words.split(" ")).replace(re.escape("{}"), GUIDE_NUMBER)
    found = re.search(pattern, GUIDE)
    assert found is not None, words
    return sorted(float(end.replace("−", "-")) for end in found.groups())


def run_docs_program(name, cwd):
    """The standard output and standard error of docs/`name`, run with no arguments as the guide says, from
    the folder `cwd`."""
    run = subprocess.run([sys.executable, str(DOCS / name)], capture_output=True, text=True, timeout=TIMEOUT_S,
                         cwd=cwd)
    assert run.returncode == 0, run.stderr
    return run.stdout, run.stderr


def in_guide_range(values, low, high):
    return low <= min(values) and max(values) <= high


LATE_ODOMETRY_RUNS = 200  # the program's default
LATE_ODOMETRY_RUN = re.compile(r"^run \d+: straight line (\S+) at x=(\S+) cm; turn (\S+), turned (\S+) rad$", re.M)


def test_a_source_late_with_its_pose_sends_the_straight_line_back_and_halves_the_turn(tmp_path):
    stdout, _ = run_docs_program("late_odometry.py", tmp_path)
    runs = LATE_ODOMETRY_RUN.findall(stdout)
    assert len(runs) == LATE_ODOMETRY_RUNS, stdout
    assert {(straight, turn) for straight, _, turn, _ in runs} == {("finished", "finished")}
    (end_cm,) = re.findall(r"then ends at x = (\d+) cm, driven backwards,\s+and\s+reports itself finished", GUIDE)
    assert all(abs(float(x_cm) - int(end_cm)) < 0.5 for _, x_cm, _, _ in runs)
    assert in_guide_range([float(turned) for *_, turned in runs], *guide_range("counts from 0 and turns only {} to {} rad"))


# ---- The laps of docs/spline_laps.py ----

SPLINE_LAPS_RUNS = 100  # the program's default, a few seconds; the IMU's noise cannot be seeded


@pytest.fixture(scope="module")
def spline_laps(tmp_path_factory):
    stdout, stderr = run_docs_program("spline_laps.py", tmp_path_factory.mktemp("spline_laps"))
    assert f"over {SPLINE_LAPS_RUNS} runs:" in stdout
    return stdout, stderr


SPLINE_LAPS_EACH = 4  # laps in a spline each, every one with its own end heading

# Each figure: the guide's words around its range, what the program prints for it (one value a run, or
# one a lap separated by commas) and how many values a run prints.
SPLINE_LAP_FIGURES = [
    pytest.param("| four in one spline | farthest from the circle | {} to {} cm |",
                 r"four laps in one spline: finished; strayed (\S+) cm from the circle", 1,
                 id="four laps in one spline, from the circle"),
    pytest.param("| two in one spline | farthest from their path | {} to {} cm |",
                 r"two laps in one spline: finished; within (\S+) cm of the path", 1,
                 id="two laps in one spline, from the path"),
    pytest.param("| two in one spline | farthest from the circle | {} to {} cm |",
                 r"two laps in one spline: finished; within \S+ cm of the path, (\S+) cm of the circle", 1,
                 id="two laps in one spline, from the circle"),
    pytest.param("| four, a spline each | heading as each lap finishes, short of a full turn | {}° to {}° |",
                 r"four laps in a spline each: finished; ended (.+?) deg short of a full turn", SPLINE_LAPS_EACH,
                 id="a spline each, short of a full turn"),
    pytest.param("| four, a spline each | farthest from each lap's own path | {} to {} cm |",
                 r"four laps in a spline each: finished; .* within (\S+) cm of each lap's path", 1,
                 id="a spline each, from its path"),
    pytest.param("| four, a spline each | farthest from the circle | {} to {} cm |",
                 r"four laps in a spline each: finished; .* of each lap's path, (\S+) cm of the circle", 1,
                 id="a spline each, from the circle"),
    pytest.param("{} to {} s of robot time after the spline started", r"cross-track warning (\S+) s in", 1,
                 id="warning, robot time"),
    pytest.param("the robot is {} to {} cm outside the circle", r"the robot (\S+) cm outside the circle", 1,
                 id="warning, outside the circle"),
    pytest.param("{} to {} m at s =", r"cross-track warning \S+ s in: (\S+) m at", 1,
                 id="warning, cross-track error"),
    pytest.param("at s = {} to {} m", r"cross-track warning \S+ s in: \S+ m at s=([^/]+)/", 1,
                 id="warning, arc length"),
]


@pytest.mark.parametrize("guide_words,printed,values_a_run", SPLINE_LAP_FIGURES)
def test_spline_laps_figures_lie_in_the_guides_range(spline_laps, guide_words, printed, values_a_run):
    stdout, _ = spline_laps
    values = [float(value) for found in re.findall(printed, stdout) for value in found.split(", ")]
    assert len(values) == values_a_run * SPLINE_LAPS_RUNS, stdout
    assert in_guide_range(values, *guide_range(guide_words)), values


def test_spline_laps_finish_every_motion(spline_laps):
    stdout, _ = spline_laps
    assert "timed out" not in stdout
    assert stdout.count(": finished;") == 3 * SPLINE_LAPS_RUNS


def test_spline_laps_log_the_guides_sample_warning_once_a_run_and_nothing_else(spline_laps):
    """Only the four laps in one spline warn. The guide's sample line is one of them: the same text, with its
    own wall-clock time, cross-track error and arc length, and the same path length."""
    stdout, stderr = spline_laps
    (sample,) = [line.strip() for line in GUIDE.splitlines() if "SplineMotion: cross-track error" in line]
    pieces = re.split(r"(-?\d+\.\d+)", sample)  # text, number, text, ..., text
    pattern = "".join(re.escape(piece) if index % 2 == 0 else r"(-?\d+\.\d+)" for index, piece in enumerate(pieces))
    warnings = [re.fullmatch(pattern, line) for line in stderr.splitlines()]
    assert len(warnings) == SPLINE_LAPS_RUNS and all(warnings), stderr
    path_length = pieces[-2]
    assert {warning[4] for warning in warnings} == {path_length}
    # The program reports each warning as the motion logs it.
    assert [f"{warning[2]} m at s={warning[3]}/{warning[4]} m" for warning in warnings] == re.findall(
        r"cross-track warning \S+ s in: (\S+ m at s=\S+ m),", stdout)
