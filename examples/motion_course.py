"""Example robot program: a short course of motions on a table map, run in the simulator.

The robot drives a differential chassis through the motion library: a chassis drive over the
differential kinematics, the coprocessor odometry as its pose source and one shared tuning. It drives
forward, backs up and drives on at half speed, turns a quarter to the left on the spot, follows a
quarter circle to the right and a smooth curve through a few waypoints, stepping each motion and the
simulator in its own control loop, prints for every motion the cycles it took, where the robot came
to rest and how far that is from the target, and writes a picture of the run.

    python examples/motion_course.py [MAP_FILE] [--picture PATH]
"""
from __future__ import annotations

import argparse
import math
import pathlib
from collections.abc import Sequence

# Import order matters: foundation before motion (the tuning's defaults are foundation objects).
import corvane.foundation as foundation
import corvane.hal as hal
import corvane.map as table_map
import corvane.sim as sim
import corvane.tavrolo as tavrolo
import corvane.drive as drive
import corvane.motion as motion
import corvane.odometry as odometry
from table_picture import save_run_picture

EXAMPLE_DIR = pathlib.Path(__file__).resolve().parent
DEFAULT_MAP = EXAMPLE_DIR.parent / "scenes" / "example_table.json"
DEFAULT_PICTURE = "motion_course.png"

START_POSE = sim.Pose2D(50.0, 50.0, 0.0)  # cm, cm, rad: open floor below the middle wall, facing +x
DT_S = 0.01  # one control cycle
SETTLE_S = 0.3  # after a motion: the robot coasts to rest while the finished motion commands zero
TIMEOUT_S = 15.0  # per motion
CM_PER_M = 100.0

# (label, distance in metres, fraction of the speed limit); negative distances drive backwards.
COURSE = [
    ("60 cm ahead", 0.6, 1.0),
    ("40 cm back", -0.4, 1.0),
    ("90 cm ahead, half speed", 0.9, 0.5),
]
TURN_LABEL, TURN_RAD = "quarter turn left", math.pi / 2
# The static-friction term of the turn, rad/s: it carries the last degrees, where the wheels' command
# would otherwise be too small to move them.
TURN_KS = 0.5
ARC_LABEL, ARC_RADIUS_M, ARC_ANGLE_RAD = "quarter circle right", 0.3, -math.pi / 2
# Waypoints in metres in the robot's frame at the start of the curve: x ahead, y to the left.
SPLINE_LABEL, SPLINE_WAYPOINTS_M = "curve up and back", [(0.2, 0.15), (0.15, 0.4), (-0.1, 0.55)]
# A differential chassis follows a curve by its heading alone, so the curve turns with stiffer gains.
SPLINE_HEADING_KP = 8.0

Point = tuple[float, float]


def build_chassis(robot: sim.RobotConfig) -> drive.Drive:
    """Motors on ports 0 (left) and 1 (right), the IMU, the differential kinematics and the drive."""
    left, right = hal.Motor(0), hal.Motor(1)
    kinematics = tavrolo.DifferentialKinematics(left, right, robot.track_width_m, robot.wheel_radius_m)
    # The drive keeps the kinematics (and through it the motors) and the IMU alive.
    return drive.Drive(kinematics, drive.ChassisVelocityControlConfig(), hal.IMU())


def make_tuning() -> motion.UnifiedMotionPidConfig:
    return motion.UnifiedMotionPidConfig(
        linear=motion.AxisConstraints(max_velocity=0.3, acceleration=0.6),  # m/s, m/s²
        angular=motion.AxisConstraints(max_velocity=2.0, acceleration=4.0))  # rad/s, rad/s²


def straight_line(distance_m: float, speed_scale: float, heading_rad: float) -> motion.LinearMotionConfig:
    config = motion.LinearMotionConfig()
    config.distance_m = distance_m
    config.speed_scale = speed_scale
    config.target_heading_rad = heading_rad  # hold the heading the course started with
    return config


def quarter_turn() -> motion.TurnConfig:
    config = motion.TurnConfig()
    config.target_angle_rad = TURN_RAD
    config.kS = TURN_KS
    return config


def quarter_circle() -> motion.ArcMotionConfig:
    config = motion.ArcMotionConfig()
    config.radius_m = ARC_RADIUS_M
    config.arc_angle_rad = ARC_ANGLE_RAD
    return config


def curve() -> motion.SplineMotionConfig:
    config = motion.SplineMotionConfig()
    config.waypoints_m = SPLINE_WAYPOINTS_M
    return config


def ahead_of(start: sim.Pose2D, forward_m: float, left_m: float) -> Point:
    """The map point forward_m ahead of and left_m to the left of a pose, in centimetres."""
    c, s = math.cos(start.theta), math.sin(start.theta)
    return (start.x + CM_PER_M * (forward_m * c - left_m * s), start.y + CM_PER_M * (forward_m * s + left_m * c))


def arc_end(start: sim.Pose2D) -> Point:
    """Where the arc ends: its chord, seen from the start heading, for the signed radius of the turn."""
    signed_radius_m = math.copysign(ARC_RADIUS_M, ARC_ANGLE_RAD)
    return ahead_of(start, signed_radius_m * math.sin(ARC_ANGLE_RAD),
                    signed_radius_m * (1.0 - math.cos(ARC_ANGLE_RAD)))


def where() -> Point:
    pose = sim.mock.pose()
    return (pose.x, pose.y)


def step(active: motion.Motion, path_cm: list[Point]) -> None:
    """One control cycle: the motion commands the drive, then the simulated world moves on."""
    active.update(DT_S)
    sim.mock.tick(DT_S)
    path_cm.append(where())


def run_to_rest(label: str, active: motion.Motion, target: Point, path_cm: list[Point]) -> None:
    """Steps the motion until it finishes, lets the robot come to rest and reports how it went."""
    cycles = 0
    while not active.is_finished() and cycles * DT_S < TIMEOUT_S:
        step(active, path_cm)
        cycles += 1
    for _ in range(round(SETTLE_S / DT_S)):
        step(active, path_cm)
    report(label, cycles, active.is_finished(), target)


def drive_course(chassis: drive.Drive, path_cm: list[Point]) -> list[tuple[str, Point, Point]]:
    """Runs the course; returns each motion's label, start and target in map centimetres."""
    pose_source = odometry.BridgeOdometry()
    tuning = make_tuning()
    marks = []

    def run(label: str, active: motion.Motion, start: sim.Pose2D, target: Point) -> None:
        run_to_rest(label, active, target, path_cm)
        marks.append((label, (start.x, start.y), target))

    for label, distance_m, speed_scale in COURSE:
        start = sim.mock.pose()
        straight = motion.LinearMotion(chassis, pose_source, tuning,
                                       straight_line(distance_m, speed_scale, pose_source.get_heading()))
        run(label, straight, start, ahead_of(start, distance_m, 0.0))

    start = sim.mock.pose()
    run(TURN_LABEL, motion.TurnMotion(chassis, pose_source, tuning, quarter_turn()), start, (start.x, start.y))
    start = sim.mock.pose()
    run(ARC_LABEL, motion.ArcMotion(chassis, pose_source, tuning, quarter_circle()), start, arc_end(start))
    start = sim.mock.pose()
    curve_tuning = make_tuning()
    curve_tuning.heading.kp = SPLINE_HEADING_KP
    run(SPLINE_LABEL, motion.SplineMotion(chassis, pose_source, curve_tuning, curve()), start,
        ahead_of(start, *SPLINE_WAYPOINTS_M[-1]))
    return marks


def report(label: str, cycles: int, finished: bool, target: Point) -> None:
    rest = sim.mock.pose()
    error_cm = math.hypot(rest.x - target[0], rest.y - target[1])
    status = "" if finished else "  (timed out)"
    print(f"{label:<24} {cycles:4d} cycles  at rest: x={rest.x:6.1f} cm  y={rest.y:5.1f} cm  "
          f"heading={math.degrees(rest.theta):5.1f} deg  error to target {error_cm:4.1f} cm{status}")


def parse_arguments(argv: Sequence[str] | None) -> argparse.Namespace:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0] + " Writes a picture of the run.")
    parser.add_argument("map_file", nargs="?", type=pathlib.Path, default=DEFAULT_MAP,
                        help="table map file (default: the bundled example table)")
    parser.add_argument("--picture", type=pathlib.Path, default=pathlib.Path(DEFAULT_PICTURE),
                        help=f"where to write the PNG picture of the run (default: {DEFAULT_PICTURE} in the "
                             "current directory)")
    return parser.parse_args(argv)


def main(argv: Sequence[str] | None = None) -> None:
    arguments = parse_arguments(argv)
    # The motor drivers log every command at info; this program only wants their warnings.
    foundation.set_file_level("Motor", foundation.Level.warn)
    world = table_map.load_ptmap(arguments.map_file)
    robot = sim.RobotConfig()
    sim.mock.configure(robot, sim.SimMotorMap(), world, START_POSE)
    chassis = build_chassis(robot)
    path_cm = [where()]
    marks = drive_course(chassis, path_cm)
    save_run_picture(world, path_cm, marks, arguments.picture, title=f"Motion course on {arguments.map_file.name}")
    print(f"picture of the run: {arguments.picture}")


if __name__ == "__main__":
    main()
