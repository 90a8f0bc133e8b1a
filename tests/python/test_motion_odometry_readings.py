"""Readings of the odometry source that are not finite, on the simulator: the motion refuses the reading
with ValueError in the update that meets it, changes nothing, and finishes at its target once the
readings are good again."""
import math

import pytest

import corvane.foundation as foundation
import corvane.sim as sim
from motion_support import (DT, MAX_CYCLES, ODOMETRY_READS, SimulatorOdometry, attach_open_floor, make_pose,
                            moving_motion, settle, usable_tuning)

START_CM = (100.0, 100.0)
# A reading of a running motion: well into the manoeuvre, while the robot moves.
RUNNING_READ = 30


class GlitchingOdometry(SimulatorOdometry):
    """The simulator's odometry, but the `index`-th reading (from 0) of `reading` ("pose": its x,
    "heading" or "yaw") is `value`. Remembers how many updates came before that reading."""

    def __init__(self, reading, value, index):
        super().__init__()
        self.reading, self.value, self.index = reading, value, index
        self.reads = 0
        self.updates = 0
        self.spoiled_after_updates = None

    def update(self, dt):
        super().update(dt)
        self.updates += 1

    def read(self, reading, good):
        if reading != self.reading:
            return good
        self.reads += 1
        if self.reads - 1 != self.index:
            return good
        self.spoiled_after_updates = self.updates
        return self.value

    def get_pose(self):
        x, y, heading = self.pose
        return make_pose(self.read("pose", x), y, heading)

    def get_heading(self):
        return self.read("heading", self.pose[2])

    def get_yaw(self):
        return self.read("yaw", self.pose[2])


def spline_tuning():
    tuning = usable_tuning()
    tuning.heading.kp = 8.0  # a differential drive follows the path by its heading alone
    return tuning


# Each motion of MOVING_MOTIONS with its tuning, and where it leaves the robot: (x m, y m, heading rad)
# from the start, each with its tolerance.
MOTIONS = {
    "LinearMotion": (usable_tuning, ((0.3, 0.02), (0.0, 0.01), (0.0, 0.02))),
    "DiagonalMotion": (usable_tuning, ((0.3, 0.02), (0.0, 0.01), (0.0, 0.02))),
    "TurnMotion": (usable_tuning, ((0.0, 0.002), (0.0, 0.002), (math.pi / 2, 0.02))),
    "ArcMotion": (usable_tuning, ((0.3, 0.05), (0.3, 0.05), (math.pi / 2, 0.05))),
    "SplineMotion": (spline_tuning, ((0.5, 0.03), (0.1, 0.03), (None, None))),
}


@pytest.fixture
def floor():
    """The robot at (100 cm, 100 cm) on a map without walls, facing +x; motor commands are not logged."""
    foundation.set_file_level("Motor", foundation.Level.warn)
    attach_open_floor(sim.Pose2D(*START_CM, 0.0))


def run_through(active, source):
    """Steps the motion and the simulator until it finishes; returns the messages of the ValueErrors
    with the number of odometry updates before each."""
    refused = []
    for _ in range(MAX_CYCLES):
        if active.is_finished():
            break
        try:
            active.update(DT)
        except ValueError as error:
            refused.append((source.updates, str(error)))
        sim.mock.tick(DT)
    return refused


def assert_at_target(name):
    pose = sim.mock.pose()
    reached = ((pose.x - START_CM[0]) / 100, (pose.y - START_CM[1]) / 100, pose.theta)
    for value, (target, tolerance) in zip(reached, MOTIONS[name][1]):
        if target is not None:
            assert value == pytest.approx(target, abs=tolerance), reached


# Each reading of ODOMETRY_READS ("pose", "heading" or "yaw"), and the index of the reading that is spoiled:
# the one at start, or one while the motion runs.
SPOILED_READINGS = [(motion_name, operation.removeprefix("get_"), 0 if phase == "start" else RUNNING_READ)
                    for motion_name, phase, operation in ODOMETRY_READS]


@pytest.mark.parametrize("value", [math.nan, math.inf])
@pytest.mark.parametrize("name, reading, index", SPOILED_READINGS)
def test_a_reading_that_is_not_finite_is_refused_once_and_the_motion_finishes_at_its_target(floor, name, reading,
                                                                                            index, value):
    make_tuning, _ = MOTIONS[name]
    source = GlitchingOdometry(reading, value, index)
    active = moving_motion(name, source, make_tuning())
    refused = run_through(active, source)
    assert source.spoiled_after_updates is not None
    assert refused == [(source.spoiled_after_updates, f"{name}: odometry {reading} is not finite")]
    assert active.is_finished()
    settle(active)
    assert_at_target(name)
