"""The guide's tuning (the example motion course's) on the simulator: every kind of motion finishes,
arcs end on their circle, turns barely overshoot, lines end within their tolerance and curves keep to
their path. Each case starts on an open floor at the origin, facing +x."""
import importlib
import math
import pathlib
from dataclasses import dataclass

import pytest

import corvane.foundation  # noqa: F401  (corvane.motion needs it loaded first)
import corvane.map as table_map
import corvane.motion as motion
import corvane.odometry as odometry
import corvane.sim as sim
from motion_support import distance_to_polyline

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"
ZIGZAG_M = [(0.25, 0.0), (0.25, 0.25), (0.5, 0.25), (0.5, 0.5)]
ARC_END_WITHIN_CM, TURN_OVERSHOOT_DEG, CURVE_WITHIN_CM = 3.0, 3.0, 3.0
DISTANCE_TOLERANCE_CM = 100.0 * motion.UnifiedMotionPidConfig().distance_tolerance_m


@dataclass(frozen=True)
class Case:
    """A motion of the example's kinds and where it must leave the robot: position (cm) and, unless
    None, the heading turned since the start (degrees)."""
    kind: str  # "arc", "turn", "line" or "curve"
    arguments: tuple
    x_cm: float
    y_cm: float
    heading_deg: float | None
    within_cm: float


def arc(radius_m, angle_deg, end_cm):
    return Case("arc", (radius_m, math.radians(angle_deg)), *end_cm, angle_deg, ARC_END_WITHIN_CM)


def turn(angle_deg):
    return Case("turn", (math.radians(angle_deg),), 0.0, 0.0, angle_deg, DISTANCE_TOLERANCE_CM)


def line(distance_m):
    return Case("line", (distance_m, 1.0, 0.0), 100.0 * distance_m, 0.0, 0.0, DISTANCE_TOLERANCE_CM)


def curve(waypoints_m):
    x_m, y_m = waypoints_m[-1]
    return Case("curve", (waypoints_m,), 100.0 * x_m, 100.0 * y_m, None, CURVE_WITHIN_CM)


# Each case is made from the example module, whose curve it drives.
CASES = {
    "arc r0.2 90": lambda example: arc(0.2, 90, (20.0, 20.0)),
    "arc r0.2 -90": lambda example: arc(0.2, -90, (20.0, -20.0)),
    "arc r0.3 -180": lambda example: arc(0.3, -180, (0.0, -60.0)),
    "arc r0.5 270": lambda example: arc(0.5, 270, (-50.0, 50.0)),
    "arc r0.2 360": lambda example: arc(0.2, 360, (0.0, 0.0)),
    "turn 10": lambda example: turn(10),
    "turn 180": lambda example: turn(180),
    "turn -135": lambda example: turn(-135),
    "turn 360": lambda example: turn(360),
    "line 5 cm": lambda example: line(0.05),
    "line 1 m back": lambda example: line(-1.0),
    "line 2 m": lambda example: line(2.0),
    "example curve": lambda example: curve(example.SPLINE_WAYPOINTS_M),
    "zigzag": lambda example: curve(ZIGZAG_M),
}


@pytest.fixture
def example(monkeypatch):
    monkeypatch.syspath_prepend(str(EXAMPLES))
    sim.mock.configure(sim.RobotConfig(), sim.SimMotorMap(), table_map.WorldMap(), sim.Pose2D(0.0, 0.0, 0.0))
    return importlib.import_module("motion_course")


def make_motion(example, case):
    """The case's motion on a chassis built and tuned as the example builds and tunes its own."""
    kinds = {"arc": (motion.ArcMotion, example.arc_config), "turn": (motion.TurnMotion, example.turn_config),
             "line": (motion.LinearMotion, example.straight_line),
             "curve": (motion.SplineMotion, example.curve_config)}
    motion_class, config = kinds[case.kind]
    chassis = example.build_chassis(sim.RobotConfig())
    return motion_class(chassis, odometry.BridgeOdometry(), example.make_tuning(), config(*case.arguments))


def drive_to_rest(example, active):
    """Steps the motion as the example does until it finishes, then lets the robot come to rest; returns
    the robot's positions (cm) and the heading it has turned since the start (degrees, not wrapped)."""
    positions, turned_deg = [], [0.0]

    def step():
        before = sim.mock.pose().theta
        active.update(example.DT_S)
        sim.mock.tick(example.DT_S)
        after = sim.mock.pose()
        positions.append((after.x, after.y))
        turned_deg.append(turned_deg[-1] + math.degrees(math.remainder(after.theta - before, math.tau)))

    for _ in range(round(example.TIMEOUT_S / example.DT_S)):
        if active.is_finished():
            break
        step()
    for _ in range(round(example.SETTLE_S / example.DT_S)):
        step()
    return positions, turned_deg


@pytest.mark.parametrize("make_case", CASES.values(), ids=CASES.keys())
def test_the_tuning_finishes_every_motion_at_its_goal(example, make_case):
    case = make_case(example)
    active = make_motion(example, case)
    positions, turned_deg = drive_to_rest(example, active)
    assert active.is_finished()
    assert math.dist(positions[-1], (case.x_cm, case.y_cm)) <= case.within_cm
    if case.heading_deg is not None:
        tolerance_deg = math.degrees(example.make_tuning().angle_tolerance_rad)
        assert turned_deg[-1] == pytest.approx(case.heading_deg, abs=tolerance_deg)
    if case.kind == "turn":
        direction = math.copysign(1.0, case.heading_deg)
        assert max(direction * angle for angle in turned_deg) - abs(case.heading_deg) <= TURN_OVERSHOOT_DEG
    if case.kind == "curve":
        path_cm = example.spline_path((0.0, 0.0, 0.0), *case.arguments)
        assert max(distance_to_polyline(path_cm, position) for position in positions) <= CURVE_WITHIN_CM
