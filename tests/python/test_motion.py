"""Module corvane.motion: registration, the shared tuning and the Motion base class."""
import gc
import weakref

import pytest

from child_process import run_program

import corvane.foundation as foundation
import corvane.motion as motion
from motion_support import ScriptedOdometry, linear_config, make_drive, usable_tuning

TUNING_DEFAULTS = {
    "velocity_ff": 1.0,
    "saturation_derating_factor": 0.9,
    "saturation_min_scale": 0.2,
    "saturation_recovery_rate": 0.03,
    "heading_saturation_derating_factor": 0.85,
    "heading_min_scale": 0.25,
    "heading_recovery_rate": 0.05,
    "saturation_hold_cycles": 5,
    "saturation_recovery_threshold": 0.95,
    "distance_tolerance_m": 0.01,
    "angle_tolerance_rad": 0.035,
    "heading_saturation_error_rad": 0.01,
    "heading_recovery_error_rad": 0.005,
}
AXES = ("linear", "lateral", "angular")


def axis_values(axis):
    return (axis.max_velocity, axis.acceleration, axis.deceleration)


# ---- Module ----

def test_module_docstring_and_registration_order():
    assert motion.__doc__ == "Python bindings for libkelm-motion"
    names = [name for name in vars(motion) if not name.startswith("_")]
    assert names == ["AxisConstraints", "UnifiedMotionPidConfig", "Motion", "LinearAxis", "LinearMotionConfig",
                     "LinearMotionTelemetry", "LinearMotion", "DiagonalMotionConfig", "DiagonalMotionTelemetry",
                     "DiagonalMotion", "TurnConfig", "TurnMotion", "ArcMotionConfig", "ArcMotionTelemetry", "ArcMotion",
                     "SplineMotionConfig", "SplineMotionTelemetry", "SplineMotion"]


def test_importing_motion_before_foundation_fails():
    program = "import corvane.motion"
    returncode, _, stderr = run_program(program)
    assert returncode != 0
    assert ("ImportError: corvane.motion needs the PidConfig class of corvane.foundation: "
            "import corvane.foundation first") in stderr
    program = ("import sys, corvane.foundation, corvane.motion\n"
               "print(*sorted(m for m in sys.modules if m.startswith('corvane.')))")
    returncode, stdout, stderr = run_program(program)
    assert returncode == 0, stderr
    assert stdout.split() == ["corvane.foundation", "corvane.motion"]  # motion imports nothing


@pytest.mark.parametrize("cls", [motion.Motion, motion.LinearMotionTelemetry, motion.DiagonalMotionTelemetry,
                                 motion.ArcMotionTelemetry, motion.SplineMotionTelemetry])
def test_classes_without_a_python_constructor(cls):
    with pytest.raises(TypeError, match="No constructor defined!"):
        cls()


MOTIONS = [(motion.LinearMotion, motion.LinearMotionConfig), (motion.DiagonalMotion, motion.DiagonalMotionConfig),
           (motion.TurnMotion, motion.TurnConfig), (motion.ArcMotion, motion.ArcMotionConfig),
           (motion.SplineMotion, motion.SplineMotionConfig)]


@pytest.mark.parametrize("cls, _", MOTIONS)
def test_every_motion_is_a_motion(cls, _):
    assert issubclass(cls, motion.Motion)


# ---- AxisConstraints ----

@pytest.mark.parametrize("args, kwargs, expected", [
    ((), {}, (0.0, 0.0, 0.0)),
    ((1.0,), {}, (1.0, 0.0, 0.0)),
    ((1, 2, 3), {}, (1.0, 2.0, 3.0)),
    ((), {"deceleration": 0.5}, (0.0, 0.0, 0.5)),
])
def test_axis_constraints_constructors(args, kwargs, expected):
    assert axis_values(motion.AxisConstraints(*args, **kwargs)) == expected


# ---- UnifiedMotionPidConfig ----

def test_tuning_defaults():
    tuning = motion.UnifiedMotionPidConfig()
    assert {name: getattr(tuning, name) for name in TUNING_DEFAULTS} == TUNING_DEFAULTS
    assert repr(tuning.distance) == ("PidConfig(kp=2, ki=0, kd=0.5, integral_max=10, integral_deadband=0.01, "
                                     "derivative_lpf_alpha=0.3, output_min=-10, output_max=10)")
    assert repr(tuning.heading) == ("PidConfig(kp=2, ki=0, kd=0.3, integral_max=10, integral_deadband=0.01, "
                                    "derivative_lpf_alpha=0.3, output_min=-10, output_max=10)")
    assert [axis_values(getattr(tuning, axis)) for axis in AXES] == [(0.0, 0.0, 0.0)] * 3


def test_tuning_takes_every_argument_by_keyword_and_copies_it():
    gains = foundation.PidConfig(kp=4.0)
    limits = motion.AxisConstraints(0.5, 1.0)
    settings = {name: value * 2 for name, value in TUNING_DEFAULTS.items()}
    tuning = motion.UnifiedMotionPidConfig(distance=gains, heading=gains, linear=limits, lateral=limits,
                                           angular=limits, **settings)
    gains.kp = 9.0
    limits.max_velocity = 9.0
    assert {name: getattr(tuning, name) for name in TUNING_DEFAULTS} == settings
    assert (tuning.distance.kp, tuning.heading.kp) == (4.0, 4.0)
    assert [axis_values(getattr(tuning, axis)) for axis in AXES] == [(0.5, 1.0, 0.0)] * 3


def test_tuning_arguments_are_accepted_by_position_in_their_order():
    tuning = motion.UnifiedMotionPidConfig(foundation.PidConfig(kp=3.0), foundation.PidConfig(kp=5.0), 0.5)
    assert (tuning.distance.kp, tuning.heading.kp, tuning.velocity_ff) == (3.0, 5.0, 0.5)


def test_default_gains_are_not_shared_between_configurations():
    first = motion.UnifiedMotionPidConfig()
    first.distance.kp = 9.0
    assert motion.UnifiedMotionPidConfig().distance.kp == 2.0


@pytest.mark.parametrize("name", ["distance", "linear"])
def test_structure_attributes_are_views_that_keep_the_configuration_alive(name):
    tuning = motion.UnifiedMotionPidConfig()
    first, second = getattr(tuning, name), getattr(tuning, name)
    field = "kp" if name == "distance" else "max_velocity"
    setattr(first, field, 7.0)
    assert getattr(second, field) == 7.0
    assert getattr(getattr(tuning, name), field) == 7.0
    owner = weakref.ref(tuning)
    del tuning, second
    gc.collect()
    assert owner() is not None
    assert getattr(first, field) == 7.0


def test_assigning_a_structure_copies_it():
    tuning = motion.UnifiedMotionPidConfig()
    limits = motion.AxisConstraints(1.0, 2.0)
    tuning.angular = limits
    limits.max_velocity = 5.0
    assert axis_values(tuning.angular) == (1.0, 2.0, 0.0)


@pytest.mark.parametrize("value", [1.5, 2**31, -(2**31) - 1, "5"])
def test_hold_cycles_takes_only_32_bit_integers(value):
    tuning = motion.UnifiedMotionPidConfig()
    with pytest.raises(TypeError):
        tuning.saturation_hold_cycles = value
    with pytest.raises(TypeError):
        motion.UnifiedMotionPidConfig(saturation_hold_cycles=value)
    assert tuning.saturation_hold_cycles == 5


# ---- Motion constructors and lifetimes ----

ARGUMENTS = ("drive", "odometry", "pid_config", "config")


@pytest.mark.parametrize("cls, config_cls", MOTIONS)
@pytest.mark.parametrize("refused", ARGUMENTS)
@pytest.mark.parametrize("value", [None, "not a motion argument"])
def test_constructor_refuses_none_and_foreign_objects(cls, config_cls, refused, value):
    arguments = {"drive": make_drive(), "odometry": ScriptedOdometry(), "pid_config": usable_tuning(),
                 "config": config_cls()}
    arguments[refused] = value
    with pytest.raises(TypeError):
        cls(*(arguments[name] for name in ARGUMENTS))


def test_motion_keeps_drive_odometry_and_tuning_alive():
    drive, source, tuning, config = make_drive(), ScriptedOdometry(), usable_tuning(), linear_config(0.5)
    linear = motion.LinearMotion(drive, source, tuning, config)
    kept = [weakref.ref(held) for held in (drive, source, tuning)]
    copied = weakref.ref(config)
    del drive, source, tuning, config
    gc.collect()
    assert [ref() is not None for ref in kept] == [True, True, True]
    assert copied() is None
    linear.update(0.01)  # the source still answers from Python
    assert len(linear.get_telemetry()) == 1

    del linear
    gc.collect()
    assert [ref() is None for ref in kept] == [True, True, True]


def test_config_is_copied_at_construction():
    config = linear_config(0.0)
    linear = motion.LinearMotion(make_drive(), ScriptedOdometry(), usable_tuning(), config)
    config.distance_m = 1.0
    linear.update(0.01)
    assert linear.is_finished()  # still the distance 0 it was built with


def test_base_class_methods_step_any_motion():
    linear = motion.LinearMotion(make_drive(), ScriptedOdometry(), usable_tuning(), linear_config(0.0))
    motion.Motion.update(linear, 0.01)
    assert motion.Motion.is_finished(linear)
