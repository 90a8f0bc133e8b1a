"""Cost of one SplineMotion control cycle on paths of 2, 10 and 50 waypoints, against a no-op call and a
LinearMotion cycle on the same stack.

Run against a built package:
    PYTHONPATH=build/<dir>/site .venv/bin/python bench/spline_bench.py [--cycles N] [--repeats R]

The stack is that of bench/motion_bench.py: the ready odometry source (BridgeOdometry), the chassis
drive, the differential kinematics, two motors and the mock platform with the example table attached,
never ticked. Each spline winds forward in gentle waves, 0.3 m from waypoint to waypoint. Once the
path is built, the odometry source is put at the path's middle waypoint and a few cycles let the
measured arc length find it, so the timed cycles search the full window around the middle of the path.
The time step is tiny, so the profile stays near its start and the motion never completes.

Figures in nanoseconds per update call, including the interpreter's loop and call overhead, with their
ratios to the no-op call (hal.Motor.send_heartbeat()) and to LinearMotion.update. Target: a spline
cycle on the 10-waypoint path within 3x a linear motion cycle. Each figure is the best of R timings of
N cycles.
"""
import argparse
import math
import pathlib
import timeit

import corvane.foundation as foundation
import corvane.hal as hal
import corvane.map as cmap
import corvane.sim as sim
import corvane.tavrolo as tavrolo
import corvane.drive as drive
import corvane.odometry as odometry
import corvane.motion as motion

ROOT = pathlib.Path(__file__).resolve().parents[1]
DT = 1e-6
START_POSE = sim.Pose2D(50.0, 50.0, 0.0)  # open floor on the example table
WAYPOINT_COUNTS = (2, 10, 50)
WAYPOINT_SPACING_M = 0.3
WAVE_M = 0.1
FIND_CYCLES = 20
LINEAR_TARGET_RATIO = 3.0


class Stack:
    def __init__(self):
        world = cmap.load_ptmap(str(ROOT / "scenes" / "example_table.json"))
        robot = sim.RobotConfig()
        sim.mock.configure(robot, sim.SimMotorMap(), world, START_POSE)
        kinematics = tavrolo.DifferentialKinematics(hal.Motor(0), hal.Motor(1), robot.track_width_m,
                                                    robot.wheel_radius_m)
        self.drive = drive.Drive(kinematics, drive.ChassisVelocityControlConfig(), hal.IMU())
        self.source = odometry.BridgeOdometry()
        self.tuning = motion.UnifiedMotionPidConfig(linear=motion.AxisConstraints(0.3, 0.6))

    def linear(self):
        config = motion.LinearMotionConfig()
        config.distance_m = 1000.0
        return motion.LinearMotion(self.drive, self.source, self.tuning, config)

    def spline_at_its_middle(self, waypoint_count):
        waypoints = [(WAYPOINT_SPACING_M * (i + 1), WAVE_M * math.sin(i)) for i in range(waypoint_count)]
        config = motion.SplineMotionConfig()
        config.waypoints_m = waypoints
        spline = motion.SplineMotion(self.drive, self.source, self.tuning, config)
        self.source.set_pose(foundation.Pose())  # the path starts where the source says the robot is
        spline.start()
        middle = foundation.Pose()
        middle.position = [*waypoints[(waypoint_count - 1) // 2], 0.0]
        self.source.set_pose(middle)
        for _ in range(FIND_CYCLES):
            spline.update(DT)
        return spline


def ns_per_call(function, cycles, repeats):
    timer = timeit.Timer("f(DT)", globals={"f": function, "DT": DT})
    return min(timer.repeat(repeat=repeats, number=cycles)) / cycles * 1e9


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cycles", type=int, default=100_000)
    parser.add_argument("--repeats", type=int, default=5)
    args = parser.parse_args()

    # The motor drivers log their commands at info; a benchmark measures the control path, not the log.
    foundation.set_file_level("Motor", foundation.Level.warn)
    stack = Stack()
    no_op_timer = timeit.Timer("f()", globals={"f": hal.Motor.send_heartbeat})
    no_op = min(no_op_timer.repeat(repeat=args.repeats, number=args.cycles)) / args.cycles * 1e9
    linear = ns_per_call(stack.linear().update, args.cycles, args.repeats)

    print(f"{'figure':<40} {'ns':>10} {'/ no-op':>8} {'/ linear':>9}  {'target':>8}")
    print(f"{'no-op call':<40} {no_op:>10.1f}")
    print(f"{'LinearMotion.update':<40} {linear:>10.1f} {linear / no_op:>8.2f}")
    for count in WAYPOINT_COUNTS:
        spline = ns_per_call(stack.spline_at_its_middle(count).update, args.cycles, args.repeats)
        target = f"<= {LINEAR_TARGET_RATIO}" if count == 10 else ""
        print(f"{f'SplineMotion.update, {count} waypoints':<40} {spline:>10.1f} {spline / no_op:>8.2f} "
              f"{spline / linear:>9.2f}  {target:>8}")


if __name__ == "__main__":
    main()
