"""Example robot program: a short course of straight-line motions on a table map, run in the simulator.

The robot drives a differential chassis through the motion library: a chassis drive over the
differential kinematics, the coprocessor odometry as its pose source and one shared tuning. It drives
forward, backs up and drives on at half speed, stepping each motion and the simulator in its own
control loop, prints for every motion the cycles it took, where the robot came to rest and how far
that is from the target, and writes a picture of the run.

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


def where() -> Point:
    pose = sim.mock.pose()
    return (pose.x, pose.y)


def step(active: motion.Motion, path_cm: list[Point]) -> None:
    """One control cycle: the motion commands the drive, then the simulated world moves on."""
    active.update(DT_S)
    sim.mock.tick(DT_S)
    path_cm.append(where())


def drive_course(chassis: drive.Drive, path_cm: list[Point]) -> list[tuple[str, Point, Point]]:
    """Runs the course; returns each motion's label, start and target in map centimetres."""
    pose_source = odometry.BridgeOdometry()
    tuning = make_tuning()
    marks = []
    for label, distance_m, speed_scale in COURSE:
        start = sim.mock.pose()
        target = (start.x + distance_m * CM_PER_M * math.cos(start.theta),
                  start.y + distance_m * CM_PER_M * math.sin(start.theta))
        straight = motion.LinearMotion(chassis, pose_source, tuning,
                                       straight_line(distance_m, speed_scale, pose_source.get_heading()))
        cycles = 0
        while not straight.is_finished() and cycles * DT_S < TIMEOUT_S:
            step(straight, path_cm)
            cycles += 1
        for _ in range(round(SETTLE_S / DT_S)):
            step(straight, path_cm)
        report(label, cycles, straight.is_finished(), target)
        marks.append((label, (start.x, start.y), target))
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
