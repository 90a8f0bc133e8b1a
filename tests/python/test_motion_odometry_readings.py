"""Readings of the odometry source that are not finite, on the simulator: the motion refuses the reading
with ValueError in the update that meets it, changes nothing, and finishes at its target once the
readings are good again."""
import math

import pytest

import corvane.foundation as foundation
import corvane.motion as motion
import corvane.sim as sim
from motion_support import (DT, MAX_CYCLES, SimulatorOdometry, attach_open_floor, make_drive, make_pose, settle,
                            usable_tuning)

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


def configured(cls, **fields):
    config = cls()
    for name, value in fields.items():
        setattr(config, name, value)
    return config


def spline_tuning():
    tuning = usable_tuning()
    tuning.heading.kp = 8.0  # a differential drive follows the path by its heading alone
    return tuning


# Each motion with a moving configuration, its tuning, and where it leaves the robot: (x m, y m, heading
# rad) from the start, each with its tolerance.
MOTIONS = {
    "LinearMotion": (lambda: configured(motion.LinearMotionConfig, distance_m=0.3), usable_tuning,
                     ((0.3, 0.02), (0.0, 0.01), (0.0, 0.02))),
    "DiagonalMotion": (lambda: configured(motion.DiagonalMotionConfig, distance_m=0.3), usable_tuning,
                       ((0.3, 0.02), (0.0, 0.01), (0.0, 0.02))),
    "TurnMotion": (lambda: configured(motion.TurnConfig, target_angle_rad=math.pi / 2, kS=0.5), usable_tuning,
                   ((0.0, 0.002), (0.0, 0.002), (math.pi / 2, 0.02))),
    "ArcMotion": (lambda: configured(motion.ArcMotionConfig, radius_m=0.3, arc_angle_rad=math.pi / 2),
                  usable_tuning, ((0.3, 0.05), (0.3, 0.05), (math.pi / 2, 0.05))),
    "SplineMotion": (lambda: configured(motion.SplineMotionConfig, waypoints_m=[(0.5, 0.1)]), spline_tuning,
                     ((0.5, 0.03), (0.1, 0.03), (None, None))),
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
    for value, (target, tolerance) in zip(reached, MOTIONS[name][2]):
        if target is not None:
            assert value == pytest.approx(target, abs=tolerance), reached


# Each reading a motion takes at start, and each it takes in its cycles.
AT_START = [("LinearMotion", "pose"), ("DiagonalMotion", "pose"), ("TurnMotion", "heading"), ("ArcMotion", "yaw"),
            ("SplineMotion", "pose"), ("SplineMotion", "yaw")]
IN_A_CYCLE = [("LinearMotion", "pose"), ("LinearMotion", "heading"), ("DiagonalMotion", "pose"),
              ("DiagonalMotion", "yaw"), ("TurnMotion", "heading"), ("ArcMotion", "yaw"), ("SplineMotion", "pose"),
              ("SplineMotion", "heading")]


@pytest.mark.parametrize("value", [math.nan, math.inf])
@pytest.mark.parametrize("name, reading, index", [*[(name, reading, 0) for name, reading in AT_START],
                                                  *[(name, reading, RUNNING_READ) for name, reading in IN_A_CYCLE]])
def test_a_reading_that_is_not_finite_is_refused_once_and_the_motion_finishes_at_its_target(floor, name, reading,
                                                                                            index, value):
    make_config, make_tuning, _ = MOTIONS[name]
    source = GlitchingOdometry(reading, value, index)
    active = getattr(motion, name)(make_drive(), source, make_tuning(), make_config())
    refused = run_through(active, source)
    assert source.spoiled_after_updates is not None
    assert refused == [(source.spoiled_after_updates, f"{name}: odometry {reading} is not finite")]
    assert active.is_finished()
    settle(active)
    assert_at_target(name)
