"""Module corvane.odometry: the odometry source that the motions read, subclassable from Python."""

import os
import subprocess
import sys

import pytest

import corvane.foundation as foundation
import corvane.odometry as odometry

IOdometry = odometry.IOdometry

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
    assert [name for name in vars(odometry) if not name.startswith("_")] == ["IOdometry"]


def test_import_loads_foundation():
    program = "import sys, corvane.odometry\nprint('corvane.foundation' in sys.modules)\n"
    result = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True, timeout=60,
                            env=os.environ.copy())
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["True"]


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


@pytest.mark.parametrize("name, result", [("get_pose", (1.0, 2.0)), ("get_heading", "north"),
                                          ("get_velocity", 3), ("get_yaw", [0.0])])
def test_an_override_result_of_the_wrong_type_is_refused(name, result):
    wrong = type("Wrong", (ScriptedOdometry,), {name: lambda self: result})()
    with pytest.raises(RuntimeError, match="Unable to cast Python instance"):
        through_native(wrong, name)


def test_a_subclass_must_initialise_the_base():
    class Forgetful(IOdometry):
        def __init__(self):
            pass

    with pytest.raises(TypeError, match=r"IOdometry.__init__\(\) must be called"):
        Forgetful()
