"""Programs run in a fresh interpreter, for what only a new process shows: imports at load, exit-time
stops, signals. Every wait is bounded, so a child that hangs fails its test instead of the suite."""
import subprocess
import sys
import textwrap

TIMEOUT_S = 60


def run_program(program, cwd=None):
    """Runs `program` to its end, in the folder `cwd` (default: this process's); returns (exit code,
    stdout, stderr)."""
    result = subprocess.run([sys.executable, "-c", textwrap.dedent(program)], capture_output=True, text=True,
                            timeout=TIMEOUT_S, cwd=cwd)
    return result.returncode, result.stdout, result.stderr


def start(program):
    """Starts `program` and waits until it prints "ready"."""
    child = subprocess.Popen([sys.executable, "-c", textwrap.dedent(program)], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    assert child.stdout.readline() == "ready\n", child.communicate(timeout=TIMEOUT_S)
    return child


def finish(child):
    """Waits for a started program to end; returns (exit code, stdout, stderr)."""
    try:
        stdout, stderr = child.communicate(timeout=TIMEOUT_S)
    except subprocess.TimeoutExpired:
        child.kill()
        child.communicate()
        raise
    return child.returncode, stdout, stderr
