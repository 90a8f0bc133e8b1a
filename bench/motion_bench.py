"""Cost of one motion control cycle through the whole stack, and how fast the simulated robot runs.

Run against a built package:
    PYTHONPATH=build/<dir>/site .venv/bin/python bench/motion_bench.py [--cycles N] [--repeats R]

The stack: LinearMotion over the ready odometry source (BridgeOdometry), the chassis drive, the
differential kinematics, two motors and the mock platform with the example table attached.

- "update": LinearMotion.update(0.01) with the simulator attached but not ticked (the robot stands
  still, so every cycle does the same work and the motion never finishes), in nanoseconds per call,
  including the interpreter's loop and call overhead, and as a ratio to a no-op call into the package
  (hal.Motor.send_heartbeat(), which does nothing in this build). Target: at most 10x.
- "update + tick": the same followed by sim.mock.tick(0.01), the robot driving to and fro between two
  targets 0.5 m apart, reported as simulated seconds per wall-clock second. Target: at least 5,000.
Each figure is the best of R timings of N cycles.
"""
import argparse
import pathlib
import time

import corvane.foundation as foundation
import corvane.hal as hal
import corvane.map as cmap
import corvane.sim as sim
import corvane.tavrolo as tavrolo
import corvane.drive as drive
import corvane.odometry as odometry
import corvane.motion as motion
from call_timing import best_ns_per_call, print_call_table

ROOT = pathlib.Path(__file__).resolve().parents[1]
DT = 0.01
START_POSE = sim.Pose2D(50.0, 50.0, 0.0)  # open floor on the example table
SHUTTLE_M = 0.5
UPDATE_TARGET_RATIO = 10.0
SIMULATED_TARGET = 5000.0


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

    def linear(self, distance_m):
        config = motion.LinearMotionConfig()
        config.distance_m = distance_m
        return motion.LinearMotion(self.drive, self.source, self.tuning, config)


def update_rows(stack, cycles, repeats):
    endless = stack.linear(1000.0)
    return [("no-op: Motor.send_heartbeat()", best_ns_per_call("f()", {"f": hal.Motor.send_heartbeat}, cycles, repeats)),
            ("LinearMotion.update(0.01)", best_ns_per_call("f(0.01)", {"f": endless.update}, cycles, repeats))]


def shuttle(stack, cycles):
    """Drives to and fro: a new motion the other way whenever one finishes."""
    tick = sim.mock.tick
    direction = 1.0
    active = stack.linear(SHUTTLE_M)
    for _ in range(cycles):
        active.update(DT)
        tick(DT)
        if active.is_finished():
            direction = -direction
            active = stack.linear(direction * SHUTTLE_M)


def simulated_per_wall_second(stack, cycles, repeats):
    best = float("inf")
    for _ in range(repeats):
        started = time.perf_counter()
        shuttle(stack, cycles)
        best = min(best, time.perf_counter() - started)
    return cycles * DT / best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cycles", type=int, default=100_000)
    parser.add_argument("--repeats", type=int, default=5)
    args = parser.parse_args()

    # The motor drivers log their commands at info; a benchmark measures the control path, not the log.
    foundation.set_file_level("Motor", foundation.Level.warn)
    stack = Stack()
    print_call_table(update_rows(stack, args.cycles, args.repeats))
    print(f"(target for the update: a ratio of at most {UPDATE_TARGET_RATIO:g})")
    simulated = simulated_per_wall_second(stack, args.cycles, args.repeats)
    print(f"\nupdate + tick on the example table: {simulated:,.0f} simulated seconds per wall-clock second "
          f"(target: at least {SIMULATED_TARGET:,.0f})")


if __name__ == "__main__":
    main()
