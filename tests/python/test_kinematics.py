"""Module corvane.kinematics: the drivetrain contract as a Python class, answered by any drivetrain."""

import pytest

import corvane.foundation as foundation
import corvane.kinematics as kinematics
import corvane.tavrolo as tavrolo
from child_process import run_program
from drivetrain_support import doc_text, motors, robot, settled_bemf  # noqa: F401

IKinematics = kinematics.IKinematics


@pytest.fixture
def model(motors):
    return tavrolo.DifferentialKinematics(*motors, 0.2, 0.05)


def test_module_registers_only_the_contract_and_loads_hal():
    returncode, stdout, stderr = run_program("""
        import sys
        import corvane.kinematics as kinematics
        print(kinematics.__doc__)
        print([name for name in vars(kinematics) if not name.startswith("_")])
        print("corvane.hal" in sys.modules, "corvane.foundation" in sys.modules)
    """)
    assert returncode == 0, stderr
    assert stdout.splitlines() == ["Python bindings for libkelm-kinematics", "['IKinematics']", "True True"]


def test_module_fails_to_load_without_hal():
    returncode, stdout, stderr = run_program("""
        import sys
        sys.modules["corvane.hal"] = None  # importing it raises ImportError now
        try:
            import corvane.kinematics
        except ImportError as error:
            print(error)
    """)
    assert (returncode, stdout) == (0, "initialization failed\n"), stderr


def test_contract_has_no_constructor():
    with pytest.raises(TypeError, match="No constructor defined!"):
        IKinematics()


def test_contract_methods_run_the_drivetrain_code(robot, model):
    model.apply_command(foundation.ChassisVelocity(0.5, 0.0, 1.0), 0.01)
    model.apply_command(foundation.ChassisVelocity(0.5, 0.0, 1.0), 0.01)
    assert IKinematics.wheel_count(model) == model.wheel_count() == 2
    assert repr(IKinematics.estimate_state(model)) == repr(model.estimate_state())
    assert IKinematics.supports_lateral_motion(model) is False
    assert IKinematics.motors.fget(model) == model.motors


def test_apply_command_commands_the_wheels_and_returns_wheel_speeds_and_saturation(robot, model):
    left, right = model.motors
    wheels, saturated = IKinematics.apply_command(model, foundation.ChassisVelocity(0.5, 0.0, 1.0), 0.01)
    assert wheels == pytest.approx([8.0, 12.0]) and saturated is False
    # 8 and 12 rad/s at 2π/1440 rad per tick: 9 and 14 ticks per 5 ms.
    assert settled_bemf(left, right) == [pytest.approx(9, abs=1), pytest.approx(14, abs=1)]


def test_power_command_and_hard_stop_reach_the_wheels(robot, model):
    left, right = model.motors
    IKinematics.apply_power_command(model, foundation.ChassisVelocity(1.0, 0.0, 0.0), 50)
    assert settled_bemf(left, right) == [pytest.approx(17, abs=1)] * 2
    IKinematics.hard_stop(model)
    assert settled_bemf(left, right) == [0, 0]


def test_motors_are_a_new_list_of_the_existing_motor_objects_each_read(motors, model):
    first, second = model.motors, IKinematics.motors.fget(model)
    assert first is not second
    assert first[0] is second[0] is motors[0]
    assert first[1] is second[1] is motors[1]


@pytest.mark.parametrize("name, doc", [
    ("wheel_count", None),
    ("apply_command", None),
    ("estimate_state", None),
    ("hard_stop", None),
    ("apply_power_command", "Command motors at raw open-loop power using kinematics for direction"),
    ("supports_lateral_motion", "Query whether the drivetrain can strafe sideways (vy motion)"),
])
def test_method_docstrings(name, doc):
    assert doc_text(getattr(IKinematics, name)) == doc


def test_methods_are_registered_in_order_with_a_read_only_motors_property():
    names = [name for name in vars(IKinematics) if not name.startswith("_")]
    assert names == ["wheel_count", "apply_command", "estimate_state", "hard_stop", "apply_power_command",
                     "supports_lateral_motion", "motors"]
    assert IKinematics.motors.__doc__ == "List of motors managed by this kinematics model"
    assert IKinematics.motors.fset is None


@pytest.mark.parametrize("call", [
    lambda m: IKinematics.apply_command(m, None, 0.01),
    lambda m: IKinematics.apply_command(m, (0.5, 0.0, 0.0), 0.01),
    lambda m: IKinematics.apply_power_command(m, foundation.ChassisVelocity(1.0, 0.0, 0.0), 50.0),
    lambda m: IKinematics.apply_power_command(m, foundation.ChassisVelocity(1.0, 0.0, 0.0), 2**31),
], ids=["cmd-none", "cmd-tuple", "power-float", "power-beyond-32-bits"])
def test_wrong_argument_types_are_refused_before_anything_runs(robot, model, call):
    with pytest.raises(TypeError):
        call(model)
    assert settled_bemf(*model.motors) == [0, 0]
