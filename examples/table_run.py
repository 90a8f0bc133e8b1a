"""Example robot program: a line follower on a table map, run in the simulator.

The robot starts on the first black line of the map and follows the line with three line sensors
(left, centre, right) for 45 simulated seconds, watches the wall ahead with a distance sensor, prints
where it is and writes a picture of its path.

    python examples/table_run.py [MAP_FILE] [--picture PATH]
"""
from __future__ import annotations

import argparse
import math
import pathlib
from collections.abc import Sequence

import corvane.foundation as foundation
import corvane.hal as hal
import corvane.map as table_map
import corvane.sim as sim
from table_picture import save_run_picture

EXAMPLE_DIR = pathlib.Path(__file__).resolve().parent
DEFAULT_MAP = EXAMPLE_DIR.parent / "scenes" / "example_table.json"
DEFAULT_PICTURE = "table_run.png"

TICK_S = 0.01
RUN_S = 45.0
REPORT_EVERY_S = 4.0
LEFT_PORT, CENTRE_PORT, RIGHT_PORT, DISTANCE_PORT = 0, 1, 2, 3
SENSOR_FORWARD_CM = 6.0
SENSOR_SPACING_CM = 1.5  # less than a line's width (2 cm): two neighbouring sensors can see it at once
CRUISE_PERCENT, STEER_PERCENT = 25, 8
ON_LINE_BELOW = 512  # a line sensor reads 0 over black and 1023 beside it
LOST = 3  # steering step when no sensor sees the line: turn hard towards where it was seen last


def start_pose_on_first_line(world: table_map.WorldMap) -> sim.Pose2D:
    line = world.lines()[0]
    heading = math.atan2(line.endY - line.startY, line.endX - line.startX)
    return sim.Pose2D(line.startX + 5 * math.cos(heading), line.startY + 5 * math.sin(heading), heading)


def attach_robot(world: table_map.WorldMap) -> None:
    sim.mock.configure(sim.RobotConfig(), sim.SimMotorMap(), world, start_pose_on_first_line(world))
    for port, strafe_cm in ((LEFT_PORT, SENSOR_SPACING_CM), (CENTRE_PORT, 0.0), (RIGHT_PORT, -SENSOR_SPACING_CM)):
        sim.mock.attach_line_sensor(port, SENSOR_FORWARD_CM, strafe_cm)
    sim.mock.attach_distance_sensor(DISTANCE_PORT, 6.0, 0.0, 0.0, 100.0, "front")


def steering_step(left: bool, centre: bool, right: bool, last_side: int) -> int:
    """How far the line lies to the left (positive) or right (negative) of the centre sensor, in
    steps of one sensor spacing; a crossing line (all three on black) counts as straight ahead."""
    if left != right:
        side = 1 if left else -1
        return side if centre else 2 * side
    if left or centre:
        return 0
    return LOST * last_side


def follow_line(world: table_map.WorldMap, seconds: float) -> list[tuple[float, float]]:
    """Drives the line follower for `seconds` of simulated time, printing a report every few seconds,
    and returns the robot's path in map centimetres (one position per tick, the start first)."""
    attach_robot(world)
    left_motor, right_motor = hal.Motor(0), hal.Motor(1)
    line_sensors = [hal.AnalogSensor(port) for port in (LEFT_PORT, CENTRE_PORT, RIGHT_PORT)]
    distance_sensor = hal.AnalogSensor(DISTANCE_PORT)
    start = sim.mock.pose()
    path = [(start.x, start.y)]
    ticks_per_report = round(REPORT_EVERY_S / TICK_S)
    last_side = 1
    for tick in range(1, round(seconds / TICK_S) + 1):
        left, centre, right = (sensor.read() < ON_LINE_BELOW for sensor in line_sensors)
        step = steering_step(left, centre, right, last_side)
        if step != 0:
            last_side = 1 if step > 0 else -1
        # A positive step turns left: the right wheel runs faster.
        left_motor.set_speed(CRUISE_PERCENT - STEER_PERCENT * step)
        right_motor.set_speed(CRUISE_PERCENT + STEER_PERCENT * step)
        sim.mock.tick(TICK_S)
        pose = sim.mock.pose()
        path.append((pose.x, pose.y))
        if tick % ticks_per_report == 0:
            print(f"t={tick * TICK_S:5.1f} s  x={pose.x:6.1f} cm  y={pose.y:6.1f} cm  "
                  f"heading={math.degrees(pose.theta):7.1f} deg  front sensor={distance_sensor.read():4d}")
    left_motor.brake()
    right_motor.brake()
    return path


def parse_arguments(argv: Sequence[str] | None) -> argparse.Namespace:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0] + " Writes a picture of the run.")
    parser.add_argument("map_file", nargs="?", type=pathlib.Path, default=DEFAULT_MAP,
                        help="table map file (default: the bundled example table)")
    parser.add_argument("--picture", type=pathlib.Path, default=pathlib.Path(DEFAULT_PICTURE),
                        help=f"where to write the PNG picture of the run (default: {DEFAULT_PICTURE} in the "
                             "current directory)")
    return parser.parse_args(argv)


def main(argv: Sequence[str] | None = None) -> None:
    # The motor drivers log every command at info, and so the motors' stop at exit, which follows
    # --help or a wrong argument too: this program only wants their warnings, so it says so first.
    foundation.set_file_level("Motor", foundation.Level.warn)
    arguments = parse_arguments(argv)
    world = table_map.load_ptmap(arguments.map_file)
    path = follow_line(world, RUN_S)
    largest_cm = max(world.distance_to_nearest_line(x, y) for x, y in path)
    x_m, y_m, heading_rad, _ = sim.mock.read_odometry()
    print(f"largest distance from the line: {largest_cm:.1f} cm; odometry since the start: x={x_m:.2f} m, "
          f"y={y_m:.2f} m, heading={math.degrees(heading_rad):.1f} deg")
    save_run_picture(world, path, [], arguments.picture, title=f"Line follower on {arguments.map_file.name}")
    print(f"picture of the run: {arguments.picture}")


if __name__ == "__main__":
    main()
