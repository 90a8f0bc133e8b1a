"""Python-level cost of the mock platform helpers, per call and relative to a no-op call.

Run against a built package:
    PYTHONPATH=build/<dir>/site .venv/bin/python bench/mock_bench.py [--calls N] [--repeats R]

Each figure is the best of R timings of N calls, in nanoseconds per call, including the interpreter's
loop and call overhead; the ratio divides it by the same figure for a no-op call into a module of the
package, so the ratio says what the call costs beyond crossing into the extension.
"""

import argparse
import importlib.util
import pathlib

import corvane.map as cmap
import corvane.sim as sim
from call_timing import best_ns_per_call, print_call_table

EXAMPLE_TABLE = pathlib.Path(__file__).resolve().parent.parent / "scenes" / "example_table.json"


def no_op_call():
    """A call that does nothing natively: hal's heartbeat does nothing in this build. Without hal,
    the next best is reading a field of a tiny bound object."""
    if importlib.util.find_spec("corvane.hal") is not None:
        import corvane.hal as hal

        return "hal.Motor.send_heartbeat()", "f()", {"f": hal.Motor.send_heartbeat}
    return "Vec2().x (attribute read, hal not built)", "v.x", {"v": sim.Vec2()}


def attach_circling_robot():
    """A robot circling (radius 15 cm) in a free corner of the example table, clear of its walls,
    so every tick runs the full collision sub-stepping against the table's walls."""
    sim.mock.configure(sim.RobotConfig(), sim.SimMotorMap(), cmap.load_ptmap(EXAMPLE_TABLE),
                       sim.Pose2D(60, 45, 0))
    sim.mock.set_motor_command(0, 20)
    sim.mock.set_motor_command(1, 60)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--calls", type=int, default=200_000)
    parser.add_argument("--repeats", type=int, default=5)
    args = parser.parse_args()

    no_op_name, no_op_stmt, no_op_namespace = no_op_call()
    mock = sim.mock
    attach_circling_robot()
    cases = [
        ("mock.tick(0.01), example table", "f(0.01)", {"f": mock.tick}, None),
        ("mock.read_analog(0), static value", "f(0)", {"f": mock.read_analog}, None),
        ("mock.read_analog(2), distance sensor", "f(2)", {"f": mock.read_analog},
         lambda: mock.attach_distance_sensor(2, 5.0, 0.0)),
        ("mock.read_odometry()", "f()", {"f": mock.read_odometry}, None),
    ]

    baseline = best_ns_per_call(no_op_stmt, no_op_namespace, args.calls, args.repeats)
    rows = [(f"no-op: {no_op_name}", baseline)]
    for name, stmt, namespace, prepare in cases:
        if prepare:
            prepare()
        rows.append((name, best_ns_per_call(stmt, namespace, args.calls, args.repeats)))
    mock.detach()
    print_call_table(rows)


if __name__ == "__main__":
    main()
