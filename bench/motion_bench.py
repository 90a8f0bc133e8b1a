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


def best_seconds(stmt, namespace, cycles, repeats):
    return min(timeit.Timer(stmt, globals=namespace).repeat(repeat=repeats, number=cycles))


def update_ns(stack, cycles, repeats):
    endless = stack.linear(1000.0)
    return best_seconds("update(DT)", {"update": endless.update, "DT": DT}, cycles, repeats) / cycles * 1e9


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
    seconds = best_seconds("shuttle(stack, cycles)", {"shuttle": shuttle, "stack": stack, "cycles": cycles},
                           1, repeats)
    return cycles * DT / seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cycles", type=int, default=100_000)
    parser.add_argument("--repeats", type=int, default=5)
    args = parser.parse_args()

    # The motor drivers log their commands at info; a benchmark measures the control path, not the log.
    foundation.set_file_level("Motor", foundation.Level.warn)
    stack = Stack()
    no_op = best_seconds("f()", {"f": hal.Motor.send_heartbeat}, args.cycles, args.repeats) / args.cycles * 1e9
    update = update_ns(stack, args.cycles, args.repeats)
    simulated = simulated_per_wall_second(stack, args.cycles, args.repeats)

    print(f"{'figure':<44} {'value':>10}  {'target':>8}")
    print(f"{'no-op call (ns)':<44} {no_op:>10.1f}")
    print(f"{'LinearMotion.update(0.01) (ns)':<44} {update:>10.1f}")
    print(f"{'  ratio to the no-op call':<44} {update / no_op:>10.2f}  {'<= ' + str(UPDATE_TARGET_RATIO):>8}")
    print(f"{'update + tick: simulated s per wall-clock s':<44} {simulated:>10.0f}  {'>= ' + str(SIMULATED_TARGET):>8}")


if __name__ == "__main__":
    main()
