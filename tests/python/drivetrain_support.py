"""What the drivetrain tests share: a simulated robot whose wheels show the commands they got,
and docstrings without their signature line."""

import pytest

import corvane.hal as hal
import corvane.map as cmap
import corvane.sim as sim

mock = sim.mock

# The simulator's default robot: wheel radius 0.03 m, track 0.15 m, left wheel on motor port 0, right on 1.
SIM_WHEEL_RADIUS_M = 0.03
SIM_TRACK_M = 0.15
# Long enough for a simulated wheel (time constant 0.1 s) to reach its target.
SETTLE_S = 2.0


@pytest.fixture
def robot():
    """A simulated differential robot at rest on an empty table."""
    mock.configure(sim.RobotConfig(), sim.SimMotorMap(), cmap.WorldMap(), sim.Pose2D(0, 0, 0))


@pytest.fixture
def motors():
    """The two wheel motors of the simulated robot, left first."""
    return hal.Motor(0), hal.Motor(1)


def settled_bemf(*motors):
    """Each motor's back-EMF once its wheel has settled: the velocity command it runs at, in encoder
    ticks per 5 ms (truncated, so within one of it)."""
    mock.tick(SETTLE_S)
    return [motor.get_bemf() for motor in motors]


def doc_text(function):
    """The docstring after the signature line that the binding layer puts in front, or None."""
    parts = function.__doc__.split("\n\n", 1)
    return parts[1].strip() if len(parts) == 2 else None


