"""Module corvane.tavrolo: the differential drivetrain on two motors of module hal."""

import gc
import math
import weakref

import pytest

import corvane.foundation as foundation
import corvane.hal as hal
import corvane.kinematics as kinematics
import corvane.tavrolo as tavrolo
from child_process import run_program
from drivetrain_support import doc_text, mock, motors, robot, settled_bemf  # noqa: F401

DifferentialKinematics = tavrolo.DifferentialKinematics
ChassisVelocity = foundation.ChassisVelocity
ADAPTER_KEY = "modules/libkelm-drive/src/motor_adapter"
NULL_MOTOR_WARNING = f"[warning] [{ADAPTER_KEY}] MotorAdapter constructed with null motor pointer"
WHEELBASE, RADIUS = 0.2, 0.05


@pytest.fixture
def model(motors):
    return DifferentialKinematics(*motors, WHEELBASE, RADIUS)


def test_module_imports_kinematics_then_hal_and_registers_the_drivetrain():
    returncode, stdout, stderr = run_program("""
        import sys
        found = []
        class Recorder:
            def find_spec(self, name, path=None, target=None):
                found.append(name)
        sys.meta_path.insert(0, Recorder())
        import corvane.tavrolo as tavrolo
        print(tavrolo.__doc__)
        print([name for name in vars(tavrolo) if not name.startswith("_")])
        print(found)
    """)
    assert returncode == 0, stderr
    assert stdout.splitlines() == [
        "Python bindings for libkelm-tavrolo",
        "['DifferentialKinematics']",
        "['corvane', 'corvane.tavrolo', 'corvane.kinematics', 'corvane.hal', 'corvane.foundation']",
    ]


@pytest.mark.parametrize("blocked", ["corvane.kinematics", "corvane.hal"])
def test_module_fails_to_load_when_an_import_fails(blocked):
    returncode, stdout, stderr = run_program(f"""
        import sys
        import corvane.kinematics
        sys.modules["{blocked}"] = None  # importing it raises ImportError now
        try:
            import corvane.tavrolo
        except ImportError as error:
            print(error)
    """)
    assert (returncode, stdout) == (0, "initialization failed\n"), stderr


def test_drivetrain_is_a_kinematics_model():
    assert DifferentialKinematics.__bases__ == (kinematics.IKinematics,)
    names = [name for name in vars(DifferentialKinematics) if not name.startswith("_")]
    assert names == ["wheel_count", "apply_command", "estimate_state", "hard_stop", "reset_encoders",
                     "supports_lateral_motion", "get_wheel_radius", "apply_power_command", "set_max_wheel_speed",
                     "get_max_wheel_speed", "motors"]
    assert DifferentialKinematics.motors.__doc__ == "List of motors managed by this kinematics model"
    assert DifferentialKinematics.motors.fset is None


@pytest.mark.parametrize("name, doc", [
    ("wheel_count", None),
    ("apply_command", None),
    ("estimate_state", None),
    ("hard_stop", None),
    ("reset_encoders", "Reset encoder tracking to prevent stale deltas after odometry reset"),
    ("supports_lateral_motion", "Returns False since differential drives cannot strafe"),
    ("get_wheel_radius", "Get the wheel radius in meters"),
    ("apply_power_command", "Command motors at raw open-loop power using kinematics for direction"),
    ("set_max_wheel_speed", "Set max wheel speed (rad/s) for desaturation. 0 = disabled."),
    ("get_max_wheel_speed", "Get the max wheel speed (rad/s) for desaturation. 0 = disabled."),
])
def test_method_docstrings(name, doc):
    assert doc_text(getattr(DifferentialKinematics, name)) == doc


def test_geometry_and_queries(motors, model):
    assert model.wheel_count() == 2
    assert model.get_wheel_radius() == RADIUS
    assert model.supports_lateral_motion() is False
    assert model.get_max_wheel_speed() == 0.0
    model.set_max_wheel_speed(-3.5)  # stored unchecked
    assert model.get_max_wheel_speed() == -3.5
    assert model.motors == list(motors) and model.motors is not model.motors


@pytest.mark.parametrize("max_wheel_speed, wheels, saturated", [
    (0.0, [8.0, 12.0], False),
    (12.0, [8.0, 12.0], False),
    (10.0, [8.0 * 10 / 12, 10.0], True),
])
def test_apply_command_returns_desaturated_wheel_speeds(robot, model, max_wheel_speed, wheels, saturated):
    model.set_max_wheel_speed(max_wheel_speed)
    assert model.apply_command(ChassisVelocity(0.5, 0.0, 1.0), 0.01) == (pytest.approx(wheels), saturated)


def test_estimate_follows_the_wheels_and_reset_encoders_clears_it(robot, model):
    for _ in range(200):
        model.apply_command(ChassisVelocity(0.5, 0.0, 1.0), 0.01)
        mock.tick(0.01)
    estimate = model.estimate_state()
    # Wheel commands of 9 and 14 ticks per 5 ms, i.e. 7.85 and 12.2 rad/s, give vx ≈ 0.5 and wz ≈ 1.1.
    assert (estimate.vx, estimate.vy, estimate.wz) == (pytest.approx(0.5, abs=0.02), 0.0,
                                                       pytest.approx(1.1, abs=0.05))
    model.reset_encoders()
    assert repr(model.estimate_state()) == "ChassisVelocity(vx=0, vy=0, wz=0)"
    model.apply_command(ChassisVelocity(0.5, 0.0, 1.0), 0.01)  # a new baseline only
    assert model.estimate_state().vx == 0.0


@pytest.mark.parametrize("direction, power, bemf", [
    ((1.0, 0.0, 0.0), 50, [17, 17]),
    ((0.0, 0.0, 1.0), 60, [-20, 20]),
    ((1.0, 0.0, 1.0), 50, [14, 17]),
])
def test_power_command_drives_both_wheels_in_proportion(robot, model, direction, power, bemf):
    model.apply_power_command(ChassisVelocity(*direction), power)
    assert settled_bemf(*model.motors) == [pytest.approx(b, abs=1) for b in bemf]


@pytest.mark.parametrize("direction, power", [
    ((1.0, 0.0, 1.0), 101),   # the right wheel is the faster one
    ((1.0, 0.0, -1.0), -101),
    ((math.nan, 0.0, 0.0), 50),
])
def test_power_out_of_range_raises_before_either_wheel_moves(robot, model, direction, power):
    with pytest.raises(IndexError, match="^speed -100 - 100$"):
        model.apply_power_command(ChassisVelocity(*direction), power)
    assert settled_bemf(*model.motors) == [0, 0]


def test_zero_direction_leaves_the_previous_commands(robot, model):
    model.apply_power_command(ChassisVelocity(1.0, 0.0, 0.0), 50)
    model.apply_power_command(ChassisVelocity(0.0, 1.0, 0.0), 80)
    assert settled_bemf(*model.motors) == [pytest.approx(17, abs=1)] * 2


def test_hard_stop_brakes_both_wheels(robot, model):
    model.apply_command(ChassisVelocity(0.5, 0.0, 0.0), 0.01)
    model.hard_stop()
    assert settled_bemf(*model.motors) == [0, 0]


def test_null_motors_warn_once_per_adapter_before_the_left_motor_error(log):
    with pytest.raises(ValueError, match="^left_motor cannot be null$"):
        DifferentialKinematics(None, None, 0.2, 0.05)
    assert log() == [NULL_MOTOR_WARNING, NULL_MOTOR_WARNING]


@pytest.mark.parametrize("use_left, use_right, wheelbase, radius, message", [
    (True, False, 0.2, 0.05, "right_motor cannot be null"),
    (True, True, 0.0, 0.05, "wheelbase must be positive"),
    (True, True, -0.2, 0.0, "wheelbase must be positive"),
    (True, True, 0.2, -0.05, "wheelRadius must be positive"),
])
def test_construction_checks_in_order(motors, use_left, use_right, wheelbase, radius, message):
    left, right = motors
    with pytest.raises(ValueError, match=f"^{message}$"):
        DifferentialKinematics(left if use_left else None, right if use_right else None, wheelbase, radius)


def test_nan_geometry_is_accepted_and_commands_stopped_wheels(robot, motors):
    model = DifferentialKinematics(*motors, math.nan, RADIUS)
    model.apply_command(ChassisVelocity(0.5, 0.0, 1.0), 0.01)
    assert settled_bemf(*motors) == [0, 0]


@pytest.mark.parametrize("args", [
    ("motor", None, 0.2, 0.05),
    (None, None, "0.2", 0.05),
], ids=["not-a-motor", "text-wheelbase"])
def test_wrong_argument_types_raise_type_error(args):
    with pytest.raises(TypeError):
        DifferentialKinematics(*args)


def test_model_keeps_its_motors_alive():
    left, right = hal.Motor(0), hal.Motor(1)
    refs = [weakref.ref(left), weakref.ref(right)]
    model = DifferentialKinematics(left, right, WHEELBASE, RADIUS)
    del left, right
    gc.collect()
    assert model.motors == [ref() for ref in refs]
    del model
    gc.collect()
    assert [ref() for ref in refs] == [None, None]  # and only the model did
