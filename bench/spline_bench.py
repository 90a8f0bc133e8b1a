"""Cost of one SplineMotion control cycle on paths of 2, 10 and 50 waypoints, against a no-op call and a
LinearMotion cycle on the same stack.

Run against a built package:
    PYTHONPATH=build/<dir>/site .venv/bin/python bench/spline_bench.py [--cycles N] [--repeats R]

The stack is that of bench/motion_bench.py (the ready odometry source, the chassis drive, the
differential kinematics, two motors and the mock platform with the example table attached), never
ticked. Each spline winds forward in gentle waves, 0.3 m from waypoint to waypoint. Once the path is
built, the odometry source is put at the path's middle waypoint and a few cycles let the measured arc
length find it, so the timed cycles search the whole window around the middle of the path. The time
step is tiny, so the profile stays near its start and the motion never completes.

Figures in nanoseconds per update call, including the interpreter's loop and call overhead, with their
ratios to the no-op call (hal.Motor.send_heartbeat()); the last line gives the ratio of the spline
cycle on the 10-waypoint path to the linear motion's cycle. Target: at most 3x. Each figure is the
best of R timings of N cycles.
"""
import argparse
import math

import corvane.foundation as foundation
import corvane.hal as hal
import corvane.motion as motion
from call_timing import best_ns_per_call, print_call_table
from motion_bench import Stack

DT = 1e-6
WAYPOINT_COUNTS = (2, 10, 50)
COMPARED_COUNT = 10
WAYPOINT_SPACING_M = 0.3
WAVE_M = 0.1
FIND_CYCLES = 20
LINEAR_TARGET_RATIO = 3.0


def spline_at_its_middle(stack, waypoint_count):
    waypoints = [(WAYPOINT_SPACING_M * (i + 1), WAVE_M * math.sin(i)) for i in range(waypoint_count)]
    config = motion.SplineMotionConfig()
    config.waypoints_m = waypoints
    spline = motion.SplineMotion(stack.drive, stack.source, stack.tuning, config)
    stack.source.set_pose(foundation.Pose())  # the path starts where the source says the robot is
    spline.start()
    middle = foundation.Pose()
    middle.position = [*waypoints[(waypoint_count - 1) // 2], 0.0]
    stack.source.set_pose(middle)
    for _ in range(FIND_CYCLES):
        spline.update(DT)
    return spline


def ns_per_update(active, cycles, repeats):
    return best_ns_per_call("f(DT)", {"f": active.update, "DT": DT}, cycles, repeats)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cycles", type=int, default=100_000)
    parser.add_argument("--repeats", type=int, default=5)
    args = parser.parse_args()

    # The motor drivers log their commands at info; a benchmark measures the control path, not the log.
    foundation.set_file_level("Motor", foundation.Level.warn)
    stack = Stack()
    rows = [("no-op: Motor.send_heartbeat()",
             best_ns_per_call("f()", {"f": hal.Motor.send_heartbeat}, args.cycles, args.repeats)),
            ("LinearMotion.update", ns_per_update(stack.linear(1000.0), args.cycles, args.repeats))]
    for count in WAYPOINT_COUNTS:
        rows.append((f"SplineMotion.update, {count} waypoints",
                     ns_per_update(spline_at_its_middle(stack, count), args.cycles, args.repeats)))
    print_call_table(rows)
    compared = dict(rows)[f"SplineMotion.update, {COMPARED_COUNT} waypoints"] / rows[1][1]
    print(f"spline ({COMPARED_COUNT} waypoints) / linear: {compared:.2f} (target <= {LINEAR_TARGET_RATIO})")


if __name__ == "__main__":
    main()
