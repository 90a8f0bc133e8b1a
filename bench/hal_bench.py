"""Python-level cost of the hardware calls, per call and relative to a no-op call, and the idle CPU
of the motor fail-safe.

Run against a built package:
    PYTHONPATH=build/<dir>/site .venv/bin/python bench/hal_bench.py [--calls N] [--repeats R] [--idle S]

Each call figure is the best of R timings of N calls, in nanoseconds per call, including the
interpreter's loop and call overhead; the ratio divides it by the same figure for a no-op call
(hal.Motor.send_heartbeat(), which does nothing in this build), so it says what the call costs beyond
crossing into the extension. The reads are timed without a simulator and with one attached (auto-tick
off, so the simulated robot stands still and every call does the same work).

The idle figure is the CPU time of a whole process (all its threads) that loaded the fail-safes and
then slept for S seconds, in percent of one core, next to the same process without any fail-safe.
Only module hal carries a fail-safe so far; the process with three loads two more copies of hal's
library, each of which starts its own fail-safe while loading, exactly as drive and tavrolo will.
"""

import argparse
import contextlib
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import textwrap

import corvane.foundation as foundation
import corvane.hal as hal
import corvane.map as cmap
import corvane.sim as sim
from call_timing import best_ns_per_call, print_call_table


@contextlib.contextmanager
def stderr_discarded():
    """Shown log lines go to standard error; they are written, then thrown away."""
    saved = os.dup(2)
    with open(os.devnull, "w") as devnull:
        os.dup2(devnull.fileno(), 2)
    try:
        yield
    finally:
        os.dup2(saved, 2)
        os.close(saved)


def call_rows(calls, repeats):
    motor = hal.Motor(0)
    imu = hal.IMU()
    analog = hal.AnalogSensor(0)
    reads = [
        ("Motor.set_speed(50)", "f(50)", motor.set_speed),
        ("Motor.get_bemf()", "f()", motor.get_bemf),
        ("IMU.get_yaw_rate()", "f()", imu.get_yaw_rate),
        ("AnalogSensor.read()", "f()", analog.read),
    ]
    rows = [("no-op: Motor.send_heartbeat()",
             best_ns_per_call("f()", {"f": hal.Motor.send_heartbeat}, calls, repeats))]
    for setting in ("no simulator", "simulator attached"):
        if setting == "simulator attached":
            sim.mock.configure(sim.RobotConfig(), sim.SimMotorMap(), cmap.WorldMap(), sim.Pose2D(0, 0, 0))
        for name, stmt, function in reads:
            rows.append((f"{name}, {setting}", best_ns_per_call(stmt, {"f": function}, calls, repeats)))
    sim.mock.detach()

    brake = {"f": motor.brake}
    foundation.set_global_level(foundation.Level.warn)
    rows.append(("Motor.brake(), line filtered (global level)", best_ns_per_call("f()", brake, calls, repeats)))
    foundation.clear_filters()
    foundation.set_file_level("Motor", foundation.Level.warn)
    rows.append(("Motor.brake(), line filtered (file level)", best_ns_per_call("f()", brake, calls, repeats)))
    foundation.clear_filters()
    with stderr_discarded():
        shown = best_ns_per_call("f()", brake, calls // 10, repeats)
    rows.append(("Motor.brake(), line shown (to /dev/null)", shown))
    return rows


IDLE_PROGRAM = """
    import importlib.machinery, importlib.util, pathlib, sys, time
    import corvane.foundation
    if FAIL_SAFES:
        import corvane.hal as hal
        for copy in COPIES:
            # Loading a copy runs its static initialisation, which starts its fail-safe; its entry
            # point then fails because hal's classes are registered already.
            loader = importlib.machinery.ExtensionFileLoader("corvane.hal", copy)
            spec = importlib.util.spec_from_file_location("corvane.hal", copy, loader=loader)
            try:
                loader.create_module(spec)
            except ImportError:
                pass
    start = time.process_time()
    time.sleep(SECONDS)
    print(time.process_time() - start)
"""


def idle_cpu_percent(fail_safes, seconds, copy_dir):
    copies = []
    for index in range(max(fail_safes - 1, 0)):
        copy = pathlib.Path(copy_dir) / f"hal_copy{index}.so"
        shutil.copyfile(hal.__file__, copy)
        copies.append(str(copy))
    program = (textwrap.dedent(IDLE_PROGRAM).replace("COPIES", repr(copies))
               .replace("FAIL_SAFES", str(fail_safes)).replace("SECONDS", str(seconds)))
    result = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True, check=True)
    return float(result.stdout) / seconds * 100


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--calls", type=int, default=200_000)
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--idle", type=float, default=5.0, help="seconds of the idle measurement")
    args = parser.parse_args()

    print_call_table(call_rows(args.calls, args.repeats))

    print(f"\nidle CPU over {args.idle:g} s (percent of one core, whole process)")
    with tempfile.TemporaryDirectory() as copy_dir:
        for fail_safes in (0, 1, 3):
            print(f"  {fail_safes} fail-safe(s): {idle_cpu_percent(fail_safes, args.idle, copy_dir):.4f} %")


if __name__ == "__main__":
    main()
