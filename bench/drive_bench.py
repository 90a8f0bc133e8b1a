"""Python-level cost of the drivetrain's control-cycle calls, per call and relative to a no-op call.

Run against a built package:
    PYTHONPATH=build/<dir>/site .venv/bin/python bench/drive_bench.py [--calls N] [--repeats R]

Each figure is the best of R timings of N calls, in nanoseconds per call, including the interpreter's
loop and call overhead; the ratio divides it by the same figure for a no-op call
(hal.Motor.send_heartbeat(), which does nothing in this build), so it says what the call costs beyond
crossing into the extension. Drive.update is timed without a simulator and with one attached (never
ticked, so every call does the same work).
"""

import argparse

import corvane.drive as drive
import corvane.foundation as foundation
import corvane.hal as hal
import corvane.map as cmap
import corvane.sim as sim
import corvane.tavrolo as tavrolo
from call_timing import best_ns_per_call, print_call_table


def tuned_config():
    """A tuned loop on every axis, so that every term of the controllers is computed."""
    config = drive.ChassisVelocityControlConfig()
    for axis in (config.vx, config.vy, config.wz):
        axis.pid = foundation.PidGains(1.0, 0.5, 0.05)
        axis.ff = foundation.Feedforward(0.01, 1.0, 0.0)
    return config


def call_rows(calls, repeats):
    foundation.set_global_level(foundation.Level.warn)  # the motors log their construction at info
    left, right = hal.Motor(0), hal.Motor(1)
    model = tavrolo.DifferentialKinematics(left, right, 0.15, 0.03)
    chassis = drive.Drive(model, tuned_config(), hal.IMU())
    chassis.set_velocity(foundation.ChassisVelocity(0.2, 0.0, 0.5))
    controller = drive.VelocityController(foundation.PidGains(1.0, 0.5, 0.05), foundation.Feedforward(0.01, 1.0, 0.0))
    command = foundation.ChassisVelocity(0.2, 0.0, 0.5)

    rows = [("no-op: Motor.send_heartbeat()",
             best_ns_per_call("f()", {"f": hal.Motor.send_heartbeat}, calls, repeats))]
    rows.append(("VelocityController.compute(...)",
                 best_ns_per_call("f(0.2, 0.0, 0.19, 0.01, 10.0)", {"f": controller.compute}, calls, repeats)))
    rows.append(("DifferentialKinematics.apply_command(cmd, 0.01)",
                 best_ns_per_call("f(c, 0.01)", {"f": model.apply_command, "c": command}, calls, repeats)))
    for setting in ("no simulator", "simulator attached"):
        if setting == "simulator attached":
            sim.mock.configure(sim.RobotConfig(), sim.SimMotorMap(), cmap.WorldMap(), sim.Pose2D(100, 100, 0))
        rows.append((f"Drive.update(0.01), {setting}",
                     best_ns_per_call("f(0.01)", {"f": chassis.update}, calls, repeats)))
    sim.mock.detach()
    foundation.clear_filters()
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--calls", type=int, default=200_000)
    parser.add_argument("--repeats", type=int, default=5)
    args = parser.parse_args()

    print_call_table(call_rows(args.calls, args.repeats))


if __name__ == "__main__":
    main()
