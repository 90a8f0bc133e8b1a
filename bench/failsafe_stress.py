"""Repeats the signal cases of the motor fail-safe many times on a loaded machine and prints, per case,
"<case>: N passed, M failed". Not part of any test suite: it takes minutes, and what it looks for
strikes rarely and only under load.

Run from the clone's root folder, after scripts/install or scripts/test, with the environment's Python,
which holds the installed package:
    .venv/bin/python bench/failsafe_stress.py [--trials N] [--workers W] [--load L]

Each trial is a program of its own, from tests/python/test_failsafe.py:
- program handler: the program installs its own SIGINT and SIGTERM handlers after loading hal and
  sleeps; one signal, sent once the main thread sleeps, must run the handler at once.
- commanding thread: a thread commands the motors in a tight loop while SIGTERM arrives and stderr is
  full; the wheels must stop and stay stopped, and the process must end by SIGTERM.
- full stderr: stderr is a pipe that nobody reads, filled before SIGTERM; the process must end by
  SIGTERM within a second, with the wheels stopped first.
W trials run at once (default: the number of CPUs); L further processes spin for the whole run to load
the machine (default 8).
"""

import argparse
import concurrent.futures
import contextlib
import os
import pathlib
import signal
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "python"))
import test_failsafe as cases  # noqa: E402  (the programs and checks of the test suite)


def program_handler():
    return None if cases.first_unhandled_program_signal(1) is None else "handler did not run at once"


def ended_and_stopped(commanding):
    returncode, took, after_signal = cases.signal_with_stderr_full(commanding)
    if returncode != -signal.SIGTERM:
        return f"ended with {returncode}"
    if not commanding and took >= cases.BLOCKED_END_S:
        return f"took {took:.2f} s to end"
    if not cases.stopped_for_good(after_signal):
        return f"wheels after the signal: {after_signal}"
    return None


CASES = {
    "program handler": program_handler,
    "commanding thread": lambda: ended_and_stopped(commanding=True),
    "full stderr": lambda: ended_and_stopped(commanding=False),
}


def failure_of(trial):
    try:
        return trial()
    except (AssertionError, subprocess.TimeoutExpired) as error:
        return f"{type(error).__name__}: {error}"


@contextlib.contextmanager
def busy_processes(count):
    spinners = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(count)]
    try:
        yield
    finally:
        for spinner in spinners:
            spinner.kill()
            spinner.wait()


def run_case(name, trial, trials, workers):
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        failures = [failure for failure in pool.map(lambda _: failure_of(trial), range(trials)) if failure]
    for failure in sorted(set(failures))[:5]:
        print(f"  {name} failure: {failure}")
    print(f"{name}: {trials - len(failures)} passed, {len(failures)} failed", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--trials", type=int, default=500)
    parser.add_argument("--workers", type=int, default=os.cpu_count())
    parser.add_argument("--load", type=int, default=8)
    args = parser.parse_args()
    with busy_processes(args.load):
        for name, trial in CASES.items():
            run_case(name, trial, args.trials, args.workers)


if __name__ == "__main__":
    main()
