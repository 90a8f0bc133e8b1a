"""Module corvane.odometry: the odometry source that the motions read, subclassable from Python."""

import math
from collections import Counter

import numpy as np
import pytest

from child_process import run_program
from motion_support import (ODOMETRY_READS, attach_open_floor, linear_config, make_drive, moving_motion, run_on_table,
                            usable_tuning)

import corvane.foundation as foundation
import corvane.map as cmap
import corvane.motion as motion
import corvane.odometry as odometry
import corvane.sim as sim

IOdometry = odometry.IOdometry
BridgeOdometry = odometry.BridgeOdometry
mock = sim.mock
DT = 0.02

# Each operation with the arguments of one call.
OPERATIONS = [
    ("update", (0.02,)),
    ("get_pose", ()),
    ("set_pose", (foundation.Pose(),)),
    ("get_heading", ()),
    ("get_velocity", ()),
    ("get_yaw", ()),
]


def pose(x, y, heading):
    result = foundation.Pose()
    result.position = [x, y, 0.0]
    result.heading = heading
    return result


def through_native(source, name, *args):
    """Calls the operation through the native virtual slot, as a motion does, not as a Python method."""
    return getattr(IOdometry, name)(source, *args)


class ScriptedOdometry(IOdometry):
    """Answers fixed values and records every call it receives."""

    def __init__(self):
        super().__init__()
        self.calls = []

    def update(self, dt):
        self.calls.append(("update", dt))

    def get_pose(self):
        self.calls.append(("get_pose",))
        return pose(1.5, -0.25, 0.5)

    def set_pose(self, new_pose):
        self.calls.append(("set_pose", tuple(new_pose.position), new_pose.heading))

    def get_heading(self):
        self.calls.append(("get_heading",))
        return 0.75

    def get_velocity(self):
        self.calls.append(("get_velocity",))
        return foundation.ChassisVelocity(0.1, 0.0, -0.2)

    def get_yaw(self):
        self.calls.append(("get_yaw",))
        return -1.25


# ---- Module ----

def test_module_docstring_and_classes():
    assert odometry.__doc__ == "Odometry sources for the motions"
    assert [name for name in vars(odometry) if not name.startswith("_")] == ["IOdometry", "BridgeOdometry"]


def test_import_loads_foundation():
    program = "import sys, corvane.odometry\nprint('corvane.foundation' in sys.modules)\n"
    returncode, stdout, stderr = run_program(program)
    assert returncode == 0, stderr
    assert stdout.split() == ["True"]


# ---- Python subclasses ----

def test_native_calls_reach_the_python_overrides():
    source = ScriptedOdometry()
    through_native(source, "update", 0.02)
    through_native(source, "set_pose", pose(2.0, 3.0, 0.25))
    reported = through_native(source, "get_pose")
    assert isinstance(reported, foundation.Pose)
    assert (tuple(reported.position), reported.heading) == ((1.5, -0.25, 0.0), 0.5)
    assert through_native(source, "get_heading") == 0.75
    velocity = through_native(source, "get_velocity")
    assert isinstance(velocity, foundation.ChassisVelocity)
    assert (velocity.vx, velocity.vy, velocity.wz) == pytest.approx((0.1, 0.0, -0.2))
    assert through_native(source, "get_yaw") == -1.25
    assert source.calls == [("update", 0.02), ("set_pose", (2.0, 3.0, 0.0), 0.25), ("get_pose",),
                            ("get_heading",), ("get_velocity",), ("get_yaw",)]


class Empty(IOdometry):
    pass


@pytest.mark.parametrize("make", [IOdometry, Empty], ids=["base", "subclass"])
@pytest.mark.parametrize("name, args", OPERATIONS, ids=[op[0] for op in OPERATIONS])
def test_an_operation_left_out_is_a_pure_call(make, name, args):
    source = make()
    message = f'Tried to call pure virtual function "IOdometry::{name}"'
    with pytest.raises(RuntimeError) as raised:
        getattr(source, name)(*args)
    assert str(raised.value) == message
    with pytest.raises(RuntimeError, match=message):
        through_native(source, name, *args)


def forwarding_source(base, name):
    """A `base` whose override of `name`, a wrapper of another name, counts its calls and hands them to
    super()."""
    class Forwarding(base):
        def __init__(self):
            super().__init__()
            self.forwarded = 0

    def forward(self, *args):
        self.forwarded += 1
        return getattr(super(Forwarding, self), name)(*args)

    setattr(Forwarding, name, forward)
    return Forwarding()


@pytest.mark.parametrize("name, args", OPERATIONS, ids=[op[0] for op in OPERATIONS])
def test_super_in_an_override_is_a_pure_call(name, args):
    source = forwarding_source(IOdometry, name)
    with pytest.raises(RuntimeError, match=f'^Tried to call pure virtual function "IOdometry::{name}"$'):
        through_native(source, name, *args)
    assert source.forwarded == 1


class SourceFault(Exception):
    pass


@pytest.mark.parametrize("name, args", OPERATIONS, ids=[op[0] for op in OPERATIONS])
def test_an_exception_of_an_override_passes_through_unchanged(name, args):
    fault = SourceFault("encoder unplugged")

    def fail(self, *ignored):
        raise fault

    failing = type("Failing", (ScriptedOdometry,), {name: fail})()
    with pytest.raises(SourceFault) as raised:
        through_native(failing, name, *args)
    assert raised.value is fault


def test_a_subclass_must_initialise_the_base():
    class Forgetful(IOdometry):
        def __init__(self):
            pass

    with pytest.raises(TypeError, match=r"IOdometry.__init__\(\) must be called"):
        Forgetful()


# ---- BridgeOdometry ----

def pose_values(reported):
    return (*reported.position, reported.heading)


def bridge_reading():
    """The coprocessor odometry as x, y, z and heading, the way BridgeOdometry reports it (float32)."""
    x, y, heading, _ = mock.read_odometry()
    return tuple(np.float32(value) for value in (x, y, 0.0, heading))


def drive(left, right, seconds):
    mock.set_motor_command(0, left)
    mock.set_motor_command(1, right)
    mock.tick(seconds)


@pytest.fixture
def robot():
    """A differential robot (left wheel on port 0, right on port 1) on an empty table, turned away from +x."""
    mock.configure(sim.RobotConfig(), sim.SimMotorMap(), cmap.WorldMap(), sim.Pose2D(50, 30, 0.3))


def test_bridge_odometry_is_an_odometry_source_made_without_arguments():
    assert BridgeOdometry.__bases__ == (IOdometry,)
    assert isinstance(BridgeOdometry(), IOdometry)
    with pytest.raises(TypeError):
        BridgeOdometry(0.0)


def test_without_a_simulator_everything_reads_zero():
    source = BridgeOdometry()
    source.update(DT)
    assert pose_values(source.get_pose()) == (0.0, 0.0, 0.0, 0.0)
    assert (source.get_heading(), source.get_yaw()) == (0.0, 0.0)
    velocity = source.get_velocity()
    assert (velocity.vx, velocity.vy, velocity.wz) == (0.0, 0.0, 0.0)


def test_each_update_reads_the_simulated_odometry(robot):
    source = BridgeOdometry()
    for left, right in [(60, 60), (-40, 40), (80, 30)]:
        drive(left, right, 0.3)
        through_native(source, "update", DT)
        assert pose_values(source.get_pose()) == bridge_reading()
        assert source.get_heading() == source.get_yaw() == bridge_reading()[3]
    assert bridge_reading()[:2] != (0.0, 0.0)


def test_reads_between_updates_answer_from_the_last_snapshot(robot):
    drive(60, 40, 0.5)
    source = BridgeOdometry()
    at_creation = bridge_reading()
    assert pose_values(source.get_pose()) == at_creation != (0.0, 0.0, 0.0, 0.0)
    mock.tick(0.3)
    assert pose_values(source.get_pose()) == at_creation
    assert source.get_heading() == at_creation[3]
    source.update(DT)
    assert pose_values(source.get_pose()) == bridge_reading() != at_creation


def test_a_reset_of_the_origin_shows_in_the_next_update(robot):
    source = BridgeOdometry()
    drive(60, 40, 0.5)
    source.update(DT)
    mock.reset_origin()
    source.update(DT)
    assert pose_values(source.get_pose()) == (0.0, 0.0, 0.0, 0.0)
    mock.tick(0.2)
    source.update(DT)
    assert pose_values(source.get_pose()) == bridge_reading()


def test_set_pose_moves_the_reported_frame_and_motion_continues_from_there(robot):
    source = BridgeOdometry()
    drive(50, 30, 0.5)
    source.update(DT)
    start = bridge_reading()
    source.set_pose(pose(1.0, -2.0, 2.0))
    assert pose_values(source.get_pose()) == pytest.approx((1.0, -2.0, 0.0, 2.0), abs=1e-6)
    drive(70, 20, 0.4)
    source.update(DT)
    moved = bridge_reading()
    # The displacement since set_pose, seen from the robot's heading then, is the same in both frames.
    dx, dy = moved[0] - start[0], moved[1] - start[1]
    forward = dx * math.cos(start[3]) + dy * math.sin(start[3])
    left = -dx * math.sin(start[3]) + dy * math.cos(start[3])
    expected = (1.0 + forward * math.cos(2.0) - left * math.sin(2.0),
                -2.0 + forward * math.sin(2.0) + left * math.cos(2.0), 0.0, 2.0 + moved[3] - start[3])
    assert pose_values(source.get_pose()) == pytest.approx(expected, abs=1e-5)
    assert source.get_heading() == source.get_yaw() == pytest.approx(expected[3], abs=1e-6)
    assert mock.read_odometry()[:3] == pytest.approx(moved[0:2] + (moved[3],), abs=1e-6)


def test_set_pose_to_zero_makes_the_current_pose_the_origin_of_this_source_only(robot):
    source = BridgeOdometry()
    drive(50, 30, 0.5)
    source.update(DT)
    source.set_pose(foundation.Pose())
    assert pose_values(source.get_pose()) == pytest.approx((0.0, 0.0, 0.0, 0.0), abs=1e-6)
    assert pose_values(BridgeOdometry().get_pose()) == bridge_reading() != (0.0, 0.0, 0.0, 0.0)


@pytest.mark.parametrize("bad", [(math.nan, 0.0, 0.0), (0.0, math.inf, 0.0), (0.0, 0.0, -math.inf)])
def test_a_pose_that_is_not_finite_is_refused_and_changes_nothing(robot, bad):
    source = BridgeOdometry()
    drive(50, 30, 0.5)
    source.update(DT)
    before = pose_values(source.get_pose())
    with pytest.raises(ValueError, match="^Pose must be finite$"):
        source.set_pose(pose(*bad))
    assert pose_values(source.get_pose()) == before


def test_velocity_comes_from_successive_snapshots_and_the_yaw_rate(robot):
    drive(60, 40, 1.0)  # wheels settled: a steady arc to the right
    source = BridgeOdometry()
    source.update(DT)
    velocity = source.get_velocity()
    assert (velocity.vx, velocity.vy, velocity.wz) == (0.0, 0.0, mock.yaw_rate())  # no time passed
    wrapped = False
    for _ in range(150):  # more than half a turn: the heading wraps from -pi to pi on the way
        before = bridge_reading()
        mock.tick(DT)
        source.update(DT)
        after = bridge_reading()
        wrapped = wrapped or after[3] > before[3]
        step = math.hypot(after[0] - before[0], after[1] - before[1])
        velocity = source.get_velocity()
        assert velocity.vx == pytest.approx(step / DT, rel=1e-3)
        assert abs(velocity.vy) < 0.02 * velocity.vx  # the chord of a short arc points almost ahead
        assert velocity.wz == pytest.approx(mock.yaw_rate()) and velocity.wz < 0
    assert wrapped


@pytest.mark.parametrize("dt", [0.0, -DT, math.nan, math.inf])
def test_velocity_is_zero_for_a_time_step_that_is_not_positive_and_finite(robot, dt):
    source = BridgeOdometry()
    drive(60, 40, 1.0)
    source.update(dt)
    velocity = source.get_velocity()
    assert (velocity.vx, velocity.vy, velocity.wz) == (0.0, 0.0, 0.0)


# ---- Python subclasses of BridgeOdometry ----

class DoubledBridgeOdometry(BridgeOdometry):
    """Reports the bridge's positions doubled, as a wrong wheel radius would, and counts its calls."""

    def __init__(self):
        super().__init__()
        self.calls = Counter()

    def update(self, dt):
        self.calls["update"] += 1
        super().update(dt)

    def get_pose(self):
        self.calls["get_pose"] += 1
        reported = super().get_pose()
        reported.position = 2 * reported.position
        return reported


class PlainBridgeOdometry(BridgeOdometry):
    pass


def test_a_motion_sees_the_overrides_of_a_bridge_odometry_subclass():
    attach_open_floor(sim.Pose2D(50, 50, 0.4))
    source = DoubledBridgeOdometry()
    line = motion.LinearMotion(make_drive(), source, usable_tuning(), linear_config(0.5))
    line.start()
    cycles = run_on_table(line)
    assert line.is_finished()
    # The motion went by the doubled positions, so the robot covered half the distance.
    x, y, _, _ = mock.read_odometry()
    assert math.hypot(x, y) == pytest.approx(0.25, abs=0.01)
    assert math.hypot(*source.get_pose().position[:2]) == pytest.approx(0.5, abs=0.02)
    assert source.calls["update"] == cycles
    assert source.calls["get_pose"] > cycles


@pytest.mark.parametrize("make", [BridgeOdometry, PlainBridgeOdometry], ids=["bridge", "subclass"])
def test_a_subclass_without_overrides_drives_as_the_bridge_does(make):
    attach_open_floor(sim.Pose2D(50, 50, 0.4))
    line = motion.LinearMotion(make_drive(), make(), usable_tuning(), linear_config(0.5))
    line.start()
    run_on_table(line)
    assert line.is_finished()
    x, y, _, _ = mock.read_odometry()
    assert math.hypot(x, y) == pytest.approx(0.5, abs=0.01)


def comparable(result):
    if isinstance(result, foundation.Pose):
        return pose_values(result)
    if isinstance(result, foundation.ChassisVelocity):
        return (result.vx, result.vy, result.wz)
    return result


@pytest.mark.parametrize("name, args", OPERATIONS, ids=[op[0] for op in OPERATIONS])
def test_super_in_an_override_reaches_the_bridge(robot, name, args):
    forwarding, reference = forwarding_source(BridgeOdometry, name), BridgeOdometry()
    drive(60, 40, 0.5)
    for source in (forwarding, reference):
        through_native(source, "update", DT)
    ours, theirs = (comparable(through_native(source, name, *args)) for source in (forwarding, reference))
    assert forwarding.forwarded == (2 if name == "update" else 1)
    assert ours == theirs
    assert pose_values(forwarding.get_pose()) == pose_values(reference.get_pose())


# ---- Override results that cannot be used ----

class Unplugged:
    """A number whose float conversion fails."""

    def __float__(self):
        raise ValueError("encoder unplugged")


class Uncounted:
    """A number whose index conversion fails."""

    def __index__(self):
        raise ArithmeticError("tick count lost")


class Counted:
    """Converts to int, but Python takes no such object for a float."""

    def __int__(self):
        return 1


# Each operation that answers with a value, a result of the wrong type for it, the Python type that it
# must return and that of the wrong result.
WRONG_TYPES = [
    ("get_pose", None, "Pose", "NoneType"),
    ("get_pose", (1.0, 2.0), "Pose", "tuple"),
    ("get_pose", foundation.ChassisVelocity(), "Pose", "ChassisVelocity"),
    ("get_heading", None, "float", "NoneType"),
    ("get_heading", "north", "float", "str"),
    ("get_heading", 1j, "float", "complex"),
    ("get_velocity", None, "ChassisVelocity", "NoneType"),
    ("get_velocity", 3, "ChassisVelocity", "int"),
    ("get_velocity", foundation.Pose(), "ChassisVelocity", "Pose"),
    ("get_yaw", None, "float", "NoneType"),
    ("get_yaw", [0.0], "float", "list"),
    ("get_yaw", Counted(), "float", "Counted"),
]

# A number that fails to convert to float, what its conversion raises and a label.
UNCONVERTIBLE_NUMBERS = [
    (10 ** 400, OverflowError, "int too large to convert to float", "int-too-large"),
    (Unplugged(), ValueError, "encoder unplugged", "float-conversion-raises"),
    (Uncounted(), ArithmeticError, "tick count lost", "index-conversion-raises"),
]

# Each operation that answers with a value, a result that it cannot answer with, the error that the
# caller meets and a label: a TypeError for a result of the wrong type, and what the conversion raises
# for a number that fails to convert.
BAD_RESULTS = [
    *[(name, result, TypeError, f"{name}() of the odometry source must return {must}, not {got}", got)
      for name, result, must, got in WRONG_TYPES],
    *[(name, result, error, message, label)
      for name in ("get_heading", "get_yaw") for result, error, message, label in UNCONVERTIBLE_NUMBERS],
]


def bad_results_of(name):
    """(result, error, message) of each bad result of the operation."""
    return [case[1:4] for case in BAD_RESULTS if case[0] == name]


class MisreportingBridgeOdometry(BridgeOdometry):
    """The bridge's odometry, except that once `misreport` is set its operation `name` answers `result`,
    or raises it if it is an exception. Records the name of every call."""

    def __init__(self, name, result):
        super().__init__()
        self.name, self.result = name, result
        self.misreport = False
        self.calls = []

    def answer(self, name, read):
        self.calls.append(name)
        if not (self.misreport and name == self.name):
            return read()
        if isinstance(self.result, Exception):
            raise self.result
        return self.result

    def update(self, dt):
        self.calls.append("update")
        super().update(dt)

    def get_pose(self):
        return self.answer("get_pose", super().get_pose)

    def get_heading(self):
        return self.answer("get_heading", super().get_heading)

    def get_velocity(self):
        return self.answer("get_velocity", super().get_velocity)

    def get_yaw(self):
        return self.answer("get_yaw", super().get_yaw)


def misreporting(base, name, result):
    if base is BridgeOdometry:
        source = MisreportingBridgeOdometry(name, result)
        source.misreport = True
        return source
    return type("Misreporting", (ScriptedOdometry,), {name: lambda self: result})()


@pytest.mark.parametrize("base", [IOdometry, BridgeOdometry], ids=["interface", "bridge"])
@pytest.mark.parametrize("name, result, error, message", [case[:4] for case in BAD_RESULTS],
                         ids=[f"{case[0]}-{case[4]}" for case in BAD_RESULTS])
def test_the_base_method_refuses_an_override_result_it_cannot_use(base, name, result, error, message):
    with pytest.raises(Exception) as raised:
        getattr(base, name)(misreporting(base, name, result))
    assert (type(raised.value), str(raised.value)) == (error, message)


def meet_the_misreport(motion_name, phase, source):
    """Makes the motion on `source` and calls its start, or a cycle after a good start, with the source
    misreporting; returns the motion and the exception raised."""
    active = moving_motion(motion_name, source, usable_tuning())
    if phase == "update":
        active.start()
    source.misreport = True
    with pytest.raises(Exception) as raised:
        active.start() if phase == "start" else active.update(DT)
    return active, raised.value


@pytest.mark.parametrize("motion_name, phase, name, result, error, message", [
    pytest.param(*read, *case[1:4], id=f"{'-'.join(read)}-{case[4]}")
    for read in ODOMETRY_READS for case in BAD_RESULTS if case[0] == read[2]])
def test_a_motion_refuses_an_override_result_it_cannot_use(motion_name, phase, name, result, error, message):
    source = MisreportingBridgeOdometry(name, result)
    active, raised = meet_the_misreport(motion_name, phase, source)
    assert (type(raised), str(raised)) == (error, message)
    # A refused start leaves the motion unstarted: the next update starts it and meets the result again.
    if phase == "start":
        with pytest.raises(error) as again:
            active.update(DT)
        assert str(again.value) == message


def telemetry_values(active):
    records = getattr(active, "get_telemetry", list)()
    return [{field: getattr(record, field) for field in dir(record) if not field.startswith("_")}
            for record in records]


@pytest.mark.parametrize("motion_name, phase, name", ODOMETRY_READS, ids=["-".join(read) for read in ODOMETRY_READS])
def test_a_result_it_cannot_use_leaves_the_motion_as_a_raising_override_does(motion_name, phase, name):
    def run_after(result):
        """What the source and the motion do in the three good cycles after the misreported reading."""
        source = MisreportingBridgeOdometry(name, result)
        active, _ = meet_the_misreport(motion_name, phase, source)
        source.misreport = False
        for _ in range(3):
            active.update(DT)
        return source.calls, active.is_finished(), telemetry_values(active)

    raised = run_after(SourceFault("encoder unplugged"))
    for result, _, _ in bad_results_of(name):
        assert run_after(result) == raised


FLOAT_READS = [read for read in ODOMETRY_READS if read[2] != "get_pose"]


@pytest.mark.parametrize("motion_name, phase, name", FLOAT_READS, ids=["-".join(read) for read in FLOAT_READS])
def test_an_int_for_a_float_still_converts(motion_name, phase, name):
    source = MisreportingBridgeOdometry(name, 1)
    source.misreport = True
    answer = through_native(source, name)
    assert (type(answer), answer) == (float, 1.0)
    active = moving_motion(motion_name, source, usable_tuning())
    active.start() if phase == "start" else active.update(DT)
    assert source.calls[-1] == name  # the motion took the reading without an error


# Run in a child process: without the check, the memory that such an object never initialized is read.
@pytest.mark.parametrize("name, result_class", [("get_pose", "Pose"), ("get_velocity", "ChassisVelocity"),
                                                ("get_heading", "Level")])
def test_an_uninitialized_override_result_is_refused(name, result_class):
    returncode, stdout, stderr = run_program(f"""
        import corvane.foundation as foundation, corvane.odometry as odometry

        class Uninitialized(odometry.BridgeOdometry):
            def {name}(self):
                return foundation.{result_class}.__new__(foundation.{result_class})

        try:
            print("returned", odometry.IOdometry.{name}(Uninitialized()))
        except TypeError as error:
            print(error)
        """)
    assert (returncode, stdout) == (0, f"an uninitialized {result_class} instance cannot be used\n"), stderr[-2000:]
