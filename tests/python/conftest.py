"""Process-wide state shared by every test: log thresholds, the mock platform and its simulator, the
probe's forced failures and the port registries. Each test starts and ends with all of it at rest, the
motor drivers' info lines filtered out (the `log` fixture lets them through).

Only modules that the test process has already loaded are reset, so a test file that never imports
`corvane.hal` keeps running without the motor fail-safe that loading it starts.
"""
import gc
import sys

import pytest

DEFAULT_AUTO_TICK_MAX_STEP = 0.05
MOTOR_PORTS = range(4)
# The base name of the motor driver's source files: every motor logs at info when it is made and when
# it is destroyed, often after its test has ended, where pytest shows the lines between its own.
MOTOR_DRIVER_FILES = "Motor"


def reset_process_state():
    foundation = sys.modules.get("corvane.foundation")
    if foundation is not None:
        foundation.initialize_logging()  # undoes a test's shutdown_logging
        foundation.clear_filters()
        foundation.set_file_level(MOTOR_DRIVER_FILES, foundation.Level.warn)
    sim = sys.modules.get("corvane.sim")
    if sim is not None:
        sim.mock.detach()
        sim.mock.enable_auto_tick(False)
        sim.mock.set_auto_tick_max_step(DEFAULT_AUTO_TICK_MAX_STEP)
        for port in MOTOR_PORTS:
            sim.mock.set_motor_command(port, 0)
    hal = sys.modules.get("corvane.hal")
    if hal is not None:
        hal.platform.Platform.clear_mock_probe_failures()


@pytest.fixture(autouse=True)
def clean_process_state():
    reset_process_state()
    yield
    gc.collect()  # devices the test dropped release their ports now, not at some later collection
    reset_process_state()


@pytest.fixture
def log(capfd):
    """Reads the log lines written since the last read, as "[level] [key] message" texts, with the
    motor drivers' info lines, which the other tests keep quiet."""
    foundation = sys.modules.get("corvane.foundation")
    if foundation is not None:
        foundation.clear_file_level(MOTOR_DRIVER_FILES)
    capfd.readouterr()

    def read():
        lines = capfd.readouterr().err.splitlines()
        return [line.split("] ", 1)[1] for line in lines if line.count("] ") >= 2]

    return read
