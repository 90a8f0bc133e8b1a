"""The motor fail-safe that loading corvane.hal starts. Every case runs in a program of its own,
because the fail-safe takes over SIGINT and SIGTERM and acts when the process ends."""

import importlib.util
import os
import select
import shutil
import signal
import subprocess
import sys
import textwrap
import time

import pytest

from child_process import TIMEOUT_S, finish, run_program, start

STOP_LINE = "[info] [modules/libkelm-platforms/mock/motor/src/Motor] Mock Motor disableAll executed"
# A handler that runs at all runs within this; one that waits for the sleep to end waits TIMEOUT_S.
PROMPT_S = 10
# What a signalled process may take to end when it cannot write its stop line.
BLOCKED_END_S = 1.0
# Enough signals to meet, with 95 % certainty, a fault that strikes one signal in a hundred.
PROGRAM_HANDLER_ROUNDS = 300


def main_thread_asleep(pid):
    """Whether the program's main thread sleeps in time.sleep. Before it does, a signal can strike
    after the interpreter's last look at its signals and before the sleep starts, which then runs to
    its end wherever the signal was taken: a window of the interpreter's own, with or without hal."""
    with open(f"/proc/{pid}/stat") as stat, open(f"/proc/{pid}/wchan") as wchan:
        state = stat.read().rsplit(")", 1)[1].split()[0]
        waits_in = wchan.read()
    return state == "S" and (waits_in == "0" or "nanosleep" in waits_in)  # "0": wchan not disclosed


def wait_until_asleep(child):
    deadline = time.monotonic() + TIMEOUT_S
    while not main_thread_asleep(child.pid):
        assert child.poll() is None and time.monotonic() < deadline, "the main thread never fell asleep"
        time.sleep(0.001)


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
    returncode, _, stderr = run_program(program)
    assert returncode == (3 if "sys.exit" in program else 0), stderr
    assert stderr.count(STOP_LINE) == 1


def test_exit_with_a_simulator_attached_and_motors_running_is_clean():
    returncode, stdout, stderr = run_program("""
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
    wait_until_asleep(child)
    child.send_signal(signum)
    returncode, stdout, stderr = finish(child)
    assert (returncode, stdout) == (0, "own handler\n"), stderr
    assert stderr.count(STOP_LINE) == 1  # the exit-time stop


PROGRAM_HANDLER = f"""
    import os, signal, time
    import corvane.hal as hal
    hal.Motor(0).set_speed(50)
    def own_handler(signum, frame):
        os.write(1, b"%d\\n" % signum)
    signal.signal(signal.SIGINT, own_handler)
    signal.signal(signal.SIGTERM, own_handler)
    print("ready", flush=True)
    while True:
        time.sleep({TIMEOUT_S})
"""


def first_unhandled_program_signal(rounds):
    """Signals a program that installed its own handlers after loading hal, `rounds` times, each time
    once its main thread sleeps. Returns the first round whose handler did not run at once, or None."""
    child = start(PROGRAM_HANDLER)
    try:
        for round_ in range(rounds):
            signum = (signal.SIGTERM, signal.SIGINT)[round_ % 2]
            wait_until_asleep(child)
            child.send_signal(signum)
            answered = select.select([child.stdout], [], [], PROMPT_S)[0]
            if not answered or child.stdout.readline() != f"{int(signum)}\n":
                return round_
        return None
    finally:
        child.kill()
        child.communicate()


def test_a_program_handler_installed_later_runs_at_once_every_time():
    # Signals are the program's: its handler runs on the main thread, which the signal wakes. Were the
    # fail-safe's thread to take one, the handler would wait for the main thread's sleep to end.
    assert first_unhandled_program_signal(PROGRAM_HANDLER_ROUNDS) is None


# Stderr is a pipe that nobody reads, filled before the signal, so the fail-safe's stop line cannot
# be written and the process lives on after the stop until the fail-safe gives up on the line. Over
# that time a watcher thread lets the simulated wheels settle again and again and prints their
# back-EMF whenever it changes: "0 0" once both wheels stand.
FULL_STDERR = f"""
    import fcntl, os, threading, time
    import corvane.hal as hal
    import corvane.map as cmap
    import corvane.sim as sim
    sim.mock.configure(sim.RobotConfig(), sim.SimMotorMap(), cmap.WorldMap(), sim.Pose2D(0, 0, 0))
    left, right = hal.Motor(0), hal.Motor(1)

    def drive():
        left.set_speed(50)
        right.set_velocity(10)

    def command_in_a_tight_loop():
        while True:
            drive()

    def watch_wheels():
        last = None
        while True:
            sim.mock.tick(1.0)
            bemf = (left.get_bemf(), right.get_bemf())
            if bemf != last:
                print(*bemf, flush=True)
                last = bemf

    def fill_stderr():
        flags = fcntl.fcntl(2, fcntl.F_GETFL)
        fcntl.fcntl(2, fcntl.F_SETFL, flags | os.O_NONBLOCK)
        for size in (4096, 1):  # single bytes last: the pipe takes no smaller write than what is left
            try:
                while True:
                    os.write(2, b"x" * size)
            except BlockingIOError:
                pass
        fcntl.fcntl(2, fcntl.F_SETFL, flags)

    drive()
    fill_stderr()
    COMMANDER
    print("ready", flush=True)
    threading.Thread(target=watch_wheels, daemon=True).start()
    time.sleep({TIMEOUT_S})
"""
WITH_COMMANDER = "threading.Thread(target=command_in_a_tight_loop, daemon=True).start()"


def signal_with_stderr_full(commanding):
    """Sends SIGTERM once the wheels turn; returns the exit status, the seconds the process took to
    end and the back-EMF pairs that the watcher printed afterwards."""
    program = textwrap.dedent(FULL_STDERR).replace("COMMANDER", WITH_COMMANDER if commanding else "")
    child = start(program)
    try:
        turning = child.stdout.readline()
        sent = time.monotonic()
        child.send_signal(signal.SIGTERM)
        returncode = child.wait(timeout=TIMEOUT_S)
        took = time.monotonic() - sent
    finally:
        child.kill()
        stdout, _ = child.communicate()
    assert turning == "17 10\n", turning
    return returncode, took, stdout.splitlines()


def stopped_for_good(bemf_lines):
    """Whether both wheels came to stand and neither turned again once it stood. The wheels stop one
    after the other, so the watcher may see one standing before the other."""
    standing = set()
    for line in bemf_lines:
        for wheel, bemf in enumerate(line.split()):
            if bemf == "0":
                standing.add(wheel)
            elif wheel in standing:
                return False
    return bemf_lines[-1:] == ["0 0"]


def test_commands_after_the_stop_are_dropped():
    # A thread goes on commanding the wheels after the stop: they must stay stopped all the same.
    returncode, _, after_signal = signal_with_stderr_full(commanding=True)
    assert returncode == -signal.SIGTERM
    assert stopped_for_good(after_signal), after_signal


def test_a_stop_line_that_cannot_be_written_does_not_keep_the_process_alive():
    returncode, took, after_signal = signal_with_stderr_full(commanding=False)
    assert returncode == -signal.SIGTERM
    assert took < BLOCKED_END_S
    assert stopped_for_good(after_signal), after_signal  # before the attempt to write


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


@pytest.mark.parametrize("modules, watchdogs", [
    ("corvane.hal", 1),
    ("corvane.hal, corvane.drive, corvane.tavrolo", 3),
], ids=["hal", "hal-drive-tavrolo"])
def test_each_module_with_motor_code_starts_one_watchdog_thread_which_blocks_the_termination_signals(
        modules, watchdogs):
    # A thread that could take a signal could take one meant for the program's own handler.
    returncode, stdout, stderr = run_program(f"""
        import os, signal, time
        def threads():
            return set(os.listdir("/proc/self/task"))
        before = threads()
        import {modules}
        time.sleep(0.1)  # the threads have set up their own signal masks by now
        for thread in threads() - before:
            with open(f"/proc/self/task/{{thread}}/status") as status:
                blocked = next(int(line.split()[1], 16) for line in status if line.startswith("SigBlk:"))
            print(all(blocked >> (signum - 1) & 1 for signum in (signal.SIGINT, signal.SIGTERM)))
    """)
    assert (returncode, stdout) == (0, "True\n" * watchdogs), stderr


LOAD_IN_MAIN_THREAD = """
    signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGINT, signal.SIGTERM})
    import corvane.hal as hal
"""
LOAD_IN_OTHER_THREAD = """
    def load():
        global hal
        signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGINT, signal.SIGTERM})
        import corvane.hal as hal
    loader = threading.Thread(target=load)
    loader.start()
    loader.join()
"""


@pytest.mark.parametrize("load", [LOAD_IN_MAIN_THREAD, LOAD_IN_OTHER_THREAD], ids=["main-thread", "other-thread"])
def test_loading_hal_from_a_thread_that_blocks_the_signals_still_ends_by_them(load):
    # Loaded from the main thread, no thread of the process takes the signal: the watchdog must.
    child = start("import signal, threading, time\n" + textwrap.dedent(load) + textwrap.dedent(f"""
        hal.Motor(0).set_speed(50)
        print("ready", flush=True)
        time.sleep({TIMEOUT_S})
    """))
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
    returncode, _, stderr = run_program(three_fail_safes + "hal.Motor(0).set_speed(50)\n")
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
