"""Example robot program: a line follower on a table map, run in the simulator.

The robot starts on the first black line of the map, follows the line's left edge with one line sensor
for 40 simulated seconds, watches the wall ahead with a distance sensor and prints where it is.
    python examples/table_run.py scenes/example_table.json
"""
import math
import sys

import corvane.foundation as foundation
import corvane.hal as hal
import corvane.map as table_map
import corvane.sim as sim

TICK_S = 0.01
RUN_S = 40.0
REPORT_EVERY_S = 4.0
LINE_PORT, DISTANCE_PORT = 0, 1
CRUISE_PERCENT, STEER_PERCENT = 25, 10
ON_LINE_BELOW = 512  # a line sensor reads low over black


def start_pose_on_first_line(world: table_map.WorldMap) -> sim.Pose2D:
    line = world.lines()[0]
    heading = math.atan2(line.endY - line.startY, line.endX - line.startX)
    return sim.Pose2D(line.startX + 5 * math.cos(heading), line.startY + 5 * math.sin(heading), heading)


def attach_robot(world: table_map.WorldMap) -> None:
    sim.mock.configure(sim.RobotConfig(), sim.SimMotorMap(), world, start_pose_on_first_line(world))
    # Slightly left of centre, so that the robot rides the line's left edge.
    sim.mock.attach_line_sensor(LINE_PORT, 6.0, 1.0, "edge")
    sim.mock.attach_distance_sensor(DISTANCE_PORT, 6.0, 0.0, 0.0, 100.0, "front")


def main(map_path: str) -> None:
    # The motor drivers log every command at info; this program only wants their warnings.
    foundation.set_file_level("Motor", foundation.Level.warn)
    world = table_map.load_ptmap(map_path)
    attach_robot(world)
    left, right = hal.Motor(0), hal.Motor(1)
    line_sensor, distance_sensor = hal.AnalogSensor(LINE_PORT), hal.AnalogSensor(DISTANCE_PORT)

    ticks_per_report = round(REPORT_EVERY_S / TICK_S)
    on_line_ticks = 0
    for tick in range(1, round(RUN_S / TICK_S) + 1):
        on_line = line_sensor.read() < ON_LINE_BELOW
        on_line_ticks += on_line
        # Over black steer left, beside it steer right: the robot zig-zags along the line's left edge.
        steer = -STEER_PERCENT if on_line else STEER_PERCENT
        left.set_speed(CRUISE_PERCENT + steer)
        right.set_speed(CRUISE_PERCENT - steer)
        sim.mock.tick(TICK_S)
        if tick % ticks_per_report == 0:
            pose = sim.mock.pose()
            print(f"t={tick * TICK_S:5.1f} s  x={pose.x:6.1f} cm  y={pose.y:6.1f} cm  "
                  f"heading={math.degrees(pose.theta):7.1f} deg  front sensor={distance_sensor.read():4d}")
    left.brake()
    right.brake()
    x_m, y_m, heading_rad, _ = sim.mock.read_odometry()
    print(f"over the line {100 * on_line_ticks / (RUN_S / TICK_S):.0f}% of the time; odometry since the "
          f"start: x={x_m:.2f} m, y={y_m:.2f} m, heading={math.degrees(heading_rad):.1f} deg")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "scenes/example_table.json")
