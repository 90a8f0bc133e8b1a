"""The motor fail-safe that loading corvane.hal starts. Every case runs in a program of its own,
because the fail-safe takes over SIGINT and SIGTERM and acts when the process ends."""

import importlib.util
import os
import shutil
import signal
import subprocess
import sys
import textwrap

import pytest

STOP_LINE = "[info] [modules/libkelm-platforms/mock/motor/src/Motor] Mock Motor disableAll executed"
TIMEOUT_S = 60


def start(program):
    """Starts `program` and waits until it prints "ready"."""
    child = subprocess.Popen([sys.executable, "-c", textwrap.dedent(program)], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    assert child.stdout.readline() == "ready\n", child.communicate(timeout=TIMEOUT_S)
    return child


def finish(child):
    try:
        stdout, stderr = child.communicate(timeout=TIMEOUT_S)
    except subprocess.TimeoutExpired:
        child.kill()
        child.communicate()
        raise
    return child.returncode, stdout, stderr


def run(program):
    result = subprocess.run([sys.executable, "-c", textwrap.dedent(program)], capture_output=True, text=True,
                            timeout=TIMEOUT_S)
    return result.returncode, result.stdout, result.stderr


MOTOR_AT_HALF_SPEED = """
    import sys, time
    import corvane.hal as hal
    motor = hal.Motor(0)
    motor.set_speed(50)
    try:
        print("ready", flush=True)
        time.sleep(TIMEOUT)
    finally:
        print("finally", flush=True)
""".replace("TIMEOUT", str(TIMEOUT_S))


@pytest.mark.parametrize("signum", [signal.SIGTERM, signal.SIGINT], ids=["SIGTERM", "SIGINT"])
def test_signal_stops_the_motors_once_and_ends_the_process_by_it(signum):
    child = start(MOTOR_AT_HALF_SPEED)
    child.send_signal(signum)
    returncode, stdout, stderr = finish(child)
    assert returncode == -signum
    assert stdout == ""  # no clean-up block ran
    assert "KeyboardInterrupt" not in stderr and "Traceback" not in stderr
    assert stderr.count(STOP_LINE) == 1
    assert stderr.splitlines()[-1].endswith(STOP_LINE)  # no exit-time stop followed


def test_watchdog_acts_while_the_program_holds_the_interpreter_lock():
    # sum() over a range runs in C and never lets the lock go: a watchdog that needed it would wait
    # until the program ends, which here is never.
    child = start("""
        import corvane.hal as hal
        hal.Motor(0).set_speed(50)
        print("ready", flush=True)
        sum(range(10**15))
        print("finished", flush=True)
    """)
    child.send_signal(signal.SIGTERM)
    returncode, stdout, stderr = finish(child)
    assert (returncode, stdout) == (-signal.SIGTERM, "")
    assert stderr.count(STOP_LINE) == 1


@pytest.mark.parametrize("program", [
    "import corvane.hal",
    "import corvane.hal as hal\nmotor = hal.Motor(1)\nmotor.set_speed(-80)",
    "import corvane.hal as hal\nhal.Motor(2).set_velocity(40)\nimport sys\nsys.exit(3)",
], ids=["no-motor", "motor-running", "sys-exit"])
def test_normal_exit_stops_the_motors_exactly_once(program):
    returncode, _, stderr = run(program)
    assert returncode == (3 if "sys.exit" in program else 0), stderr
    assert stderr.count(STOP_LINE) == 1


def test_exit_with_a_simulator_attached_and_motors_running_is_clean():
    returncode, stdout, stderr = run("""
        import corvane.hal as hal
        import corvane.map as cmap
        import corvane.sim as sim
        sim.mock.configure(sim.RobotConfig(), sim.SimMotorMap(), cmap.WorldMap(), sim.Pose2D(10, 10, 0))
        left, right = hal.Motor(0), hal.Motor(1)
        left.set_speed(80)
        right.set_speed(-30)
        sim.mock.tick(0.5)
        print(left.get_bemf() > 0 > right.get_bemf())
    """)
    assert (returncode, stdout) == (0, "True\n"), stderr
    assert stderr.count(STOP_LINE) == 1


@pytest.mark.parametrize("signum", [signal.SIGTERM, signal.SIGINT], ids=["SIGTERM", "SIGINT"])
def test_a_handler_installed_later_wins(signum):
    child = start(f"""
        import signal, sys, time
        import corvane.hal as hal
        hal.Motor(0).set_speed(50)
        def own_handler(signum, frame):
            print("own handler", flush=True)
            sys.exit(0)
        signal.signal({int(signum)}, own_handler)
        print("ready", flush=True)
        time.sleep({TIMEOUT_S})
    """)
    child.send_signal(signum)
    returncode, stdout, stderr = finish(child)
    assert (returncode, stdout) == (0, "own handler\n"), stderr
    assert stderr.count(STOP_LINE) == 1  # the exit-time stop


def thread_count_program(module):
    return f"""
        import os, signal, time
        def threads():
            return len(os.listdir("/proc/self/task"))
        before = threads()
        import {module}
        print(threads() - before, flush=True)
        try:
            print("ready", flush=True)
            time.sleep({TIMEOUT_S})
        except KeyboardInterrupt:
            print("KeyboardInterrupt", flush=True)
    """


@pytest.mark.parametrize("module", ["corvane.foundation", "corvane.sim", "corvane.map"])
def test_modules_without_motor_code_start_no_fail_safe(module):
    child = subprocess.Popen([sys.executable, "-c", textwrap.dedent(thread_count_program(module))],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    assert child.stdout.readline() == "0\n"
    assert child.stdout.readline() == "ready\n"
    child.send_signal(signal.SIGINT)
    returncode, stdout, stderr = finish(child)
    assert (returncode, stdout) == (0, "KeyboardInterrupt\n"), stderr
    assert STOP_LINE not in stderr


def test_hal_starts_exactly_one_watchdog_thread():
    returncode, stdout, stderr = run("""
        import os
        before = len(os.listdir("/proc/self/task"))
        import corvane.hal
        print(len(os.listdir("/proc/self/task")) - before)
    """)
    assert (returncode, stdout) == (0, "1\n"), stderr


def test_watchdog_thread_leaves_termination_signals_unblocked():
    # The program blocks both signals before hal is loaded: the watchdog must not inherit that.
    child = start("""
        import signal, time
        signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGINT, signal.SIGTERM})
        import corvane.hal as hal
        hal.Motor(0).set_speed(50)
        print("ready", flush=True)
        time.sleep(TIMEOUT)
    """.replace("TIMEOUT", str(TIMEOUT_S)))
    os.kill(child.pid, signal.SIGTERM)
    returncode, _, stderr = finish(child)
    assert returncode == -signal.SIGTERM
    assert stderr.count(STOP_LINE) == 1


# Each module that carries the motor code (hal, drive, tavrolo) starts a fail-safe of its own when its
# library loads. Loading copies of hal's library gives a process three of them, as those three
# modules will; each copy's entry then fails, since hal's classes are registered already.
THREE_FAIL_SAFES = """
    import importlib.machinery, importlib.util
    import corvane.hal as hal
    for copy in COPIES:
        loader = importlib.machinery.ExtensionFileLoader("corvane.hal", copy)
        try:
            loader.create_module(importlib.util.spec_from_file_location("corvane.hal", copy, loader=loader))
        except ImportError:
            pass
"""


@pytest.fixture
def three_fail_safes(tmp_path):
    """The program text that loads hal and two further copies of its library."""
    library = importlib.util.find_spec("corvane.hal").origin  # found, not loaded: no fail-safe here
    copies = [str(shutil.copyfile(library, tmp_path / f"hal_copy{index}.so")) for index in range(2)]
    return textwrap.dedent(THREE_FAIL_SAFES).replace("COPIES", repr(copies))


def test_normal_exit_stops_the_motors_once_per_fail_safe(three_fail_safes):
    returncode, _, stderr = run(three_fail_safes + "hal.Motor(0).set_speed(50)\n")
    assert returncode == 0, stderr
    assert stderr.count(STOP_LINE) == 3


def test_signal_is_taken_by_the_fail_safe_loaded_last_alone(three_fail_safes):
    child = start(three_fail_safes + textwrap.dedent(f"""
        import time
        hal.Motor(0).set_speed(50)
        print("ready", flush=True)
        time.sleep({TIMEOUT_S})
    """))
    child.send_signal(signal.SIGTERM)
    returncode, _, stderr = finish(child)
    assert returncode == -signal.SIGTERM
    assert stderr.count(STOP_LINE) == 1
