"""Example robot program: a short course of motions on a table map, run in the simulator.

The robot drives a differential chassis through the motion library: a chassis drive over the
differential kinematics, the coprocessor odometry as its pose source and one tuning for every motion
(the guide's "Tuning the motions" explains it). It drives forward, backs up and drives on at half
speed, turns a quarter to the left on the spot, follows a quarter circle to the right, a smooth curve
through a few waypoints and a half circle to the left, stepping each motion and the simulator in its
own control loop. It prints for every motion the cycles it took, where the robot came to rest and how
far that is from the target, writes a picture of the run and ends with a summary line.

    python examples/motion_course.py [MAP_FILE] [--picture PATH]
"""
from __future__ import annotations

import argparse
import math
import pathlib
import tempfile
from collections.abc import Sequence
from dataclasses import dataclass

# Import order matters: foundation before motion (the tuning's defaults are foundation objects).
import corvane.foundation as foundation
import corvane.hal as hal
import corvane.map as table_map
import corvane.sim as sim
import corvane.tavrolo as tavrolo
import corvane.drive as drive
import corvane.motion as motion
import corvane.odometry as odometry
from table_picture import MotionMark, Point, Pose, save_run_picture

EXAMPLE_DIR = pathlib.Path(__file__).resolve().parent
DEFAULT_MAP = EXAMPLE_DIR.parent / "scenes" / "example_table.json"
PICTURE_NAME = "motion_course.png"

START_POSE = sim.Pose2D(50.0, 50.0, 0.0)  # cm, cm, rad: open floor below the middle wall, facing +x
DT_S = 0.01  # one control cycle
SETTLE_S = 0.3  # after a motion: the robot coasts to rest while the finished motion commands zero
TIMEOUT_S = 15.0  # per motion
CM_PER_M = 100.0
PATH_SAMPLES_PER_METRE = 200  # of the intended paths drawn in the picture

# (label, distance in metres, fraction of the speed limit); negative distances drive backwards.
COURSE = [
    ("60 cm ahead", 0.6, 1.0),
    ("40 cm back", -0.4, 1.0),
    ("90 cm ahead, half speed", 0.9, 0.5),
]
TURN_LABEL, TURN_RAD = "quarter turn left", math.pi / 2
QUARTER_CIRCLE = ("quarter circle right", 0.3, -math.pi / 2)  # label, radius in metres, signed angle
HALF_CIRCLE = ("half circle left", 0.2, math.pi)
# Waypoints in metres in the robot's frame at the start of the curve: x ahead, y to the left.
SPLINE_LABEL, SPLINE_WAYPOINTS_M = "curve up and back", [(0.2, 0.15), (0.15, 0.4), (-0.1, 0.55)]


@dataclass(frozen=True)
class Outcome:
    """How one motion ended: whether it finished and how far its rest pose is from its target."""
    finished: bool
    position_error_cm: float
    heading_error_deg: float


def velocity_control() -> drive.ChassisVelocityControlConfig:
    """The drive's velocity loops, closed on the measured speeds. Wheel commands are whole encoder
    ticks per 5 ms, so a small correction rounds to standstill; the integrators grow until it no longer
    does, which lets every motion finish. The sideways axis keeps its unit feed-forward (a differential
    chassis cannot strafe)."""
    config = drive.ChassisVelocityControlConfig()
    config.vx.pid = foundation.PidGains(2.0, 1.0, 0.0)  # kp, ki, kd on the forward speed's error (m/s)
    config.wz.pid = foundation.PidGains(1.5, 8.0, 0.0)  # kp, ki, kd on the turn rate's error (rad/s)
    return config


def build_chassis(robot: sim.RobotConfig) -> drive.Drive:
    """Motors on ports 0 (left) and 1 (right), the IMU, the differential kinematics and the drive."""
    left, right = hal.Motor(0), hal.Motor(1)
    kinematics = tavrolo.DifferentialKinematics(left, right, robot.track_width_m, robot.wheel_radius_m)
    # The drive keeps the kinematics (and through it the motors) and the IMU alive.
    return drive.Drive(kinematics, velocity_control(), hal.IMU())


def make_tuning() -> motion.UnifiedMotionPidConfig:
    """The tuning every motion of the course shares. A differential chassis follows a curve by its
    heading alone, so the heading loop is stiff and integrates what is left of its error; 0.25 m/s keeps
    the wheels of the tightest curves below 25 of their 30 rad/s."""
    tuning = motion.UnifiedMotionPidConfig(
        linear=motion.AxisConstraints(max_velocity=0.25, acceleration=0.5),  # m/s, m/s²
        angular=motion.AxisConstraints(max_velocity=2.0, acceleration=4.0))  # rad/s, rad/s²
    tuning.heading.kp = 14.0  # (rad/s) per rad
    tuning.heading.ki = 1.0  # (rad/s) per (rad·s)
    return tuning


def straight_line(distance_m: float, speed_scale: float, heading_rad: float) -> motion.LinearMotionConfig:
    config = motion.LinearMotionConfig()
    config.distance_m = distance_m
    config.speed_scale = speed_scale
    config.target_heading_rad = heading_rad  # hold the heading the line started with
    return config


def turn_config(angle_rad: float) -> motion.TurnConfig:
    config = motion.TurnConfig()
    config.target_angle_rad = angle_rad
    return config


def arc_config(radius_m: float, angle_rad: float) -> motion.ArcMotionConfig:
    config = motion.ArcMotionConfig()
    config.radius_m = radius_m
    config.arc_angle_rad = angle_rad
    return config


def curve_config(waypoints_m: Sequence[Point]) -> motion.SplineMotionConfig:
    config = motion.SplineMotionConfig()
    config.waypoints_m = list(waypoints_m)
    return config


def ahead_of(start: Pose, forward_m: float, left_m: float) -> Point:
    """The map point forward_m ahead of and left_m to the left of a pose, in centimetres."""
    x, y, heading = start
    c, s = math.cos(heading), math.sin(heading)
    return (x + CM_PER_M * (forward_m * c - left_m * s), y + CM_PER_M * (forward_m * s + left_m * c))


def samples_for(length_m: float) -> int:
    return max(2, math.ceil(length_m * PATH_SAMPLES_PER_METRE))


def arc_path(start: Pose, radius_m: float, angle_rad: float) -> list[Point]:
    """The circular arc from a pose, in map centimetres: the robot turns by angle_rad (positive to the
    left) while its centre keeps radius_m from the arc's centre."""
    signed_radius_m = math.copysign(radius_m, angle_rad)
    count = samples_for(radius_m * abs(angle_rad))
    turned = [angle_rad * i / count for i in range(count + 1)]
    return [ahead_of(start, signed_radius_m * math.sin(a), signed_radius_m * (1.0 - math.cos(a))) for a in turned]


def catmull_rom(points: Sequence[Point]) -> list[Point]:
    """The centripetal Catmull-Rom curve through the points, as the spline motion builds its path: each
    end is continued by mirroring its neighbour, and each segment is evaluated with the Barry-Goldman
    pyramid on knots spaced by the square root of the distance between control points."""
    first, last = points[0], points[-1]
    control = [_mirror(points[1], first), *points, _mirror(points[-2], last)]
    curve_points = [first]
    for segment in range(len(points) - 1):
        c0, c1, c2, c3 = control[segment:segment + 4]
        t1 = _knot_interval(c0, c1)
        t2 = t1 + _knot_interval(c1, c2)
        t3 = t2 + _knot_interval(c2, c3)
        count = samples_for(math.dist(c1, c2))
        for k in range(1, count + 1):
            t = t1 + (t2 - t1) * k / count
            a1, a2, a3 = _lerp(c0, c1, t, 0.0, t1), _lerp(c1, c2, t, t1, t2), _lerp(c2, c3, t, t2, t3)
            curve_points.append(_lerp(_lerp(a1, a2, t, 0.0, t2), _lerp(a2, a3, t, t1, t3), t, t1, t2))
    return curve_points


def _mirror(point: Point, about: Point) -> Point:
    return (2.0 * about[0] - point[0], 2.0 * about[1] - point[1])


def _knot_interval(a: Point, b: Point) -> float:
    distance = math.dist(a, b)
    return math.sqrt(distance) if distance >= 1e-12 else 1e-6  # coincident points keep the curve finite


def _lerp(a: Point, b: Point, t: float, ta: float, tb: float) -> Point:
    if abs(tb - ta) < 1e-12:
        return a
    w = (t - ta) / (tb - ta)
    return ((1.0 - w) * a[0] + w * b[0], (1.0 - w) * a[1] + w * b[1])


def spline_path(start: Pose, waypoints_m: Sequence[Point]) -> list[Point]:
    """The spline motion's path from a pose through waypoints given in the robot's frame, in map cm."""
    return [ahead_of(start, x, y) for x, y in catmull_rom([(0.0, 0.0), *waypoints_m])]


def heading_along(path: Sequence[Point]) -> float:
    """The heading of a path at its end, in radians."""
    (x0, y0), (x1, y1) = path[-2], path[-1]
    return math.atan2(y1 - y0, x1 - x0)


def where() -> Pose:
    pose = sim.mock.pose()
    return (pose.x, pose.y, pose.theta)


def step(active: motion.Motion, path_cm: list[Point]) -> None:
    """One control cycle: the motion commands the drive, then the simulated world moves on."""
    active.update(DT_S)
    sim.mock.tick(DT_S)
    path_cm.append(where()[:2])


def run_to_rest(active: motion.Motion, path_cm: list[Point]) -> tuple[int, bool]:
    """Steps the motion until it finishes (or times out) and lets the robot come to rest; returns the
    cycles it took and whether it finished."""
    cycles = 0
    while not active.is_finished() and cycles * DT_S < TIMEOUT_S:
        step(active, path_cm)
        cycles += 1
    for _ in range(round(SETTLE_S / DT_S)):
        step(active, path_cm)
    return cycles, active.is_finished()


class Course:
    """Runs motions one after the other on one chassis; keeps the robot's path, a mark for the picture
    and the outcome of every motion."""

    def __init__(self, chassis: drive.Drive) -> None:
        self.chassis = chassis
        self.pose_source = odometry.BridgeOdometry()
        self.tuning = make_tuning()
        self.path_cm: list[Point] = [where()[:2]]
        self.marks: list[MotionMark] = []
        self.outcomes: list[Outcome] = []

    def run(self, label: str, active: motion.Motion, start: Pose, target: Point, target_heading_rad: float,
            intended_path: Sequence[Point] = (), waypoints: Sequence[Point] = ()) -> None:
        first_step = len(self.path_cm) - 1  # the robot's position when the motion began
        cycles, finished = run_to_rest(active, self.path_cm)
        rest = where()
        outcome = Outcome(finished, math.dist(rest[:2], target),
                          abs(math.degrees(math.remainder(rest[2] - target_heading_rad, math.tau))))
        self.outcomes.append(outcome)
        self.marks.append(MotionMark(label, start, rest, target, tuple(intended_path), tuple(waypoints),
                                     tuple(self.path_cm[first_step:])))
        report(label, cycles, rest, outcome)

    def straight(self, label: str, distance_m: float, speed_scale: float) -> None:
        start = where()
        config = straight_line(distance_m, speed_scale, self.pose_source.get_heading())
        target = ahead_of(start, distance_m, 0.0)
        self.run(label, motion.LinearMotion(self.chassis, self.pose_source, self.tuning, config), start, target,
                 start[2], [start[:2], target])

    def turn(self, label: str, angle_rad: float) -> None:
        start = where()
        active = motion.TurnMotion(self.chassis, self.pose_source, self.tuning, turn_config(angle_rad))
        self.run(label, active, start, start[:2], start[2] + angle_rad)

    def arc(self, label: str, radius_m: float, angle_rad: float) -> None:
        start = where()
        path = arc_path(start, radius_m, angle_rad)
        active = motion.ArcMotion(self.chassis, self.pose_source, self.tuning, arc_config(radius_m, angle_rad))
        self.run(label, active, start, path[-1], start[2] + angle_rad, path)

    def curve(self, label: str, waypoints_m: Sequence[Point]) -> None:
        start = where()
        path = spline_path(start, waypoints_m)
        active = motion.SplineMotion(self.chassis, self.pose_source, self.tuning, curve_config(waypoints_m))
        self.run(label, active, start, path[-1], heading_along(path), path,
                 [ahead_of(start, x, y) for x, y in waypoints_m])


def drive_course(chassis: drive.Drive) -> Course:
    course = Course(chassis)
    for label, distance_m, speed_scale in COURSE:
        course.straight(label, distance_m, speed_scale)
    course.turn(TURN_LABEL, TURN_RAD)
    course.arc(*QUARTER_CIRCLE)
    course.curve(SPLINE_LABEL, SPLINE_WAYPOINTS_M)
    course.arc(*HALF_CIRCLE)
    return course


def report(label: str, cycles: int, rest: Pose, outcome: Outcome) -> None:
    status = "" if outcome.finished else "  (timed out)"
    print(f"{label:<24} {cycles:4d} cycles  at rest: x={rest[0]:6.1f} cm  y={rest[1]:5.1f} cm  "
          f"heading={math.degrees(rest[2]):6.1f} deg  error to target {outcome.position_error_cm:4.1f} cm, "
          f"{outcome.heading_error_deg:4.1f} deg{status}")


def summary(outcomes: Sequence[Outcome]) -> str:
    finished = sum(outcome.finished for outcome in outcomes)
    return (f"{finished} of {len(outcomes)} motions finished; "
            f"largest position error {max(outcome.position_error_cm for outcome in outcomes):.1f} cm; "
            f"largest heading error {max(outcome.heading_error_deg for outcome in outcomes):.1f} deg")


def default_picture() -> pathlib.Path:
    # Not the working directory: run from a clone, the picture would lie in its work tree.
    return pathlib.Path(tempfile.gettempdir()) / PICTURE_NAME


def argument_parser(prog: str | None) -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(prog=prog,
                                     description=__doc__.split("\n\n")[0] + " Writes a picture of the run.")
    parser.add_argument("map_file", nargs="?", type=pathlib.Path, default=DEFAULT_MAP,
                        help="table map file (default: the bundled example table)")
    parser.add_argument("--picture", type=pathlib.Path, default=default_picture(),
                        help=f"where to write the PNG picture of the run (default: {PICTURE_NAME} in the "
                             f"system's temporary folder, here {default_picture()})")
    return parser


def load_map(parser: argparse.ArgumentParser, map_file: pathlib.Path) -> table_map.WorldMap:
    """The table of the map file; a file that does not load ends the program as a wrong argument
    does, with the reason and without the usage line, which would not help."""
    try:
        return table_map.load_ptmap(map_file)
    except RuntimeError as error:  # the format's PtmapParseError, or the YAML parser's own error
        parser.exit(2, f"{parser.prog}: error: {error}\n")


def main(argv: Sequence[str] | None = None, prog: str | None = None) -> None:
    """Runs the course with the command-line arguments `argv` (default: the process's); `prog` is the
    command that the usage line names (default: this file's name)."""
    # The motor drivers log every command at info, and so the motors' stop at exit, which follows
    # --help or a wrong argument too: this program only wants their warnings, so it says so first.
    foundation.set_file_level("Motor", foundation.Level.warn)
    parser = argument_parser(prog)
    arguments = parser.parse_args(argv)
    world = load_map(parser, arguments.map_file)
    robot = sim.RobotConfig()
    sim.mock.configure(robot, sim.SimMotorMap(), world, START_POSE)
    course = drive_course(build_chassis(robot))
    save_run_picture(world, course.path_cm, course.marks, arguments.picture,
                     title=f"Motion course on {arguments.map_file.name}")
    print(f"picture of the run: {arguments.picture}")
    print(summary(course.outcomes))


if __name__ == "__main__":
    main()
