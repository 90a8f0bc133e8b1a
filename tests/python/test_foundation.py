import gc
import math
import os
import pickle
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import corvane.foundation as foundation
from corvane.foundation import (
    ChassisVelocity,
    Feedforward,
    FeedforwardController,
    Level,
    MotorCalibration,
    PidConfig,
    PidController,
    PidGains,
    Pose,
)

NAN = float("nan")
INF = float("inf")
MOTOR = "modules/libkelm-hal/src/Motor"
SERVO = "modules/libkelm-hal/src/Servo"
MOTION = "modules/libkelm-motion/src/linear_motion"


def stderr_of(program):
    """Runs a small Python program that has corvane.foundation imported as `f`; returns its stderr."""
    code = "import corvane.foundation as f\n" + textwrap.dedent(program)
    result = subprocess.run(
        [sys.executable, "-c", code], capture_output=True, text=True, timeout=120, env=os.environ.copy()
    )
    assert result.returncode == 0, result.stderr
    return result.stderr


# ---------------------------------------------------------------------------------------------- module


def test_module_docstring_and_registration_order():
    assert foundation.__doc__ == "Python bindings for libkelm-foundation"
    public = [name for name in vars(foundation) if not name.startswith("__")]
    assert public == [
        "PidConfig", "PidController", "Level",
        "initialize_logging", "shutdown_logging", "initialize_timer", "set_global_level", "set_file_level",
        "clear_file_level", "clear_filters", "debug", "info", "warn", "error", "set_package_level",
        "clear_package_level", "_log_filtered",
        "PidGains", "Feedforward", "MotorCalibration", "FeedforwardController", "ChassisVelocity", "Pose",
    ]


@pytest.mark.parametrize(
    "cls", [PidGains, Feedforward, MotorCalibration, PidConfig, ChassisVelocity, Pose, PidController, FeedforwardController]
)
def test_classes_have_no_docstring_and_compare_by_identity(cls):
    assert cls.__doc__ is None
    assert cls.__module__ == "corvane.foundation"
    assert cls() != cls()


def test_module_works_without_numpy_except_pose_position():
    err = stderr_of(
        """
        import sys
        sys.modules["numpy"] = None
        import corvane.foundation as f
        print(f.PidGains(), f.PidController().update(1, 1), file=sys.stderr)
        pose = f.Pose()
        for access in (lambda: pose.position, lambda: setattr(pose, "position", [1, 2, 3])):
            try:
                access()
            except ImportError:
                print("import error", file=sys.stderr)
        """
    )
    assert "PidGains(kp=1, ki=0, kd=0) 1.0" in err
    assert err.count("import error") == 2


# ------------------------------------------------------------------------------------------ value types

DEFAULTS = [
    (PidGains, {"kp": 1.0, "ki": 0.0, "kd": 0.0}, "PidGains(kp=1, ki=0, kd=0)"),
    (Feedforward, {"kS": 0.0, "kV": 0.0, "kA": 0.0}, "Feedforward(kS=0, kV=0, kA=0)"),
    (
        MotorCalibration,
        {"ticks_to_rad": 2 * math.pi / 1440, "vel_lpf_alpha": 0.5},
        "MotorCalibration(ticks_to_rad=0.00436332, vel_lpf_alpha=0.5)",
    ),
    (
        PidConfig,
        {"kp": 1.0, "ki": 0.0, "kd": 0.0, "integral_max": 10.0, "integral_deadband": 0.01,
         "derivative_lpf_alpha": 0.1, "output_min": -10.0, "output_max": 10.0},
        "PidConfig(kp=1, ki=0, kd=0, integral_max=10, integral_deadband=0.01, derivative_lpf_alpha=0.1, "
        "output_min=-10, output_max=10)",
    ),
    (ChassisVelocity, {"vx": 0.0, "vy": 0.0, "wz": 0.0}, "ChassisVelocity(vx=0, vy=0, wz=0)"),
    (Pose, {"heading": 0.0}, "Pose(position=[0, 0, 0], heading=0)"),
]


@pytest.mark.parametrize("cls, fields, text", DEFAULTS, ids=lambda v: getattr(v, "__name__", None))
def test_defaults_and_text(cls, fields, text):
    value = cls()
    for name, expected in fields.items():
        got = getattr(value, name)
        assert type(got) is float and got == expected, name
    assert repr(value) == text
    assert str(value) == text


@pytest.mark.parametrize(
    "cls, args, fields",
    [
        (PidGains, (1, 2, 3), ("kp", "ki", "kd")),
        (Feedforward, (1, 2, 3), ("kS", "kV", "kA")),
        (MotorCalibration, (1, 2), ("ticks_to_rad", "vel_lpf_alpha")),
        (ChassisVelocity, (1, 2, 3), ("vx", "vy", "wz")),
        (PidConfig, (1, 2, 3, 4, 5, 6, 7, 8), ("kp", "ki", "kd", "integral_max", "integral_deadband",
                                               "derivative_lpf_alpha", "output_min", "output_max")),
    ],
)
def test_constructors_take_all_fields_in_field_order(cls, args, fields):
    value = cls(*args)
    assert [getattr(value, name) for name in fields] == [float(a) for a in args]


def test_pid_config_takes_positional_prefix_and_keywords():
    two = PidConfig(2.5, 0.1)
    assert (two.kp, two.ki) == (2.5, 0.1)
    assert repr(two) == repr(PidConfig()).replace("kp=1, ki=0", "kp=2.5, ki=0.1")
    capped = PidConfig(output_max=5)
    assert repr(capped) == repr(PidConfig()).replace("output_max=10", "output_max=5")


class Indexable:
    def __index__(self):
        return 4


class Floatable:
    def __float__(self):
        return 2.5


def test_numbers_convert_from_int_index_and_float_conversions():
    assert repr(PidGains(1, 0, 0)) == "PidGains(kp=1, ki=0, kd=0)"
    assert repr(PidGains(Indexable(), Floatable(), True)) == "PidGains(kp=4, ki=2.5, kd=1)"


@pytest.mark.parametrize(
    "make",
    [
        lambda: PidGains(1.0, 2.0),
        lambda: ChassisVelocity(1.0, 2.0),
        lambda: MotorCalibration(1.0),
        lambda: Pose(1.0),
        lambda: PidGains("1", 0, 0),
        lambda: Feedforward(None, 0, 0),
        lambda: PidConfig(kp="fast"),
        lambda: PidConfig(gain=1.0),
    ],
)
def test_bad_constructor_arguments_raise_type_error(make):
    with pytest.raises(TypeError):
        make()


@pytest.mark.parametrize("bad", ["1.0", None, [1.0], object()])
def test_non_numeric_attribute_value_raises_and_keeps_the_field(bad):
    gains = PidGains(1.0, 2.0, 3.0)
    with pytest.raises(TypeError):
        gains.ki = bad
    assert gains.ki == 2.0


@pytest.mark.parametrize(
    "args, text",
    [
        ((1e-7, 1.234567e6, -0.0), "PidGains(kp=1e-07, ki=1.23457e+06, kd=-0)"),
        ((NAN, -NAN, INF), "PidGains(kp=nan, ki=-nan, kd=inf)"),
        ((-INF, 123456.0, 0.0001), "PidGains(kp=-inf, ki=123456, kd=0.0001)"),
    ],
)
def test_text_uses_the_stream_general_format(args, text):
    assert repr(PidGains(*args)) == text


def test_values_are_stored_unchecked():
    calibration = MotorCalibration(NAN, -3.0)
    assert math.isnan(calibration.ticks_to_rad) and calibration.vel_lpf_alpha == -3.0
    config = PidConfig(output_min=5.0, output_max=-5.0)
    config.kd = INF
    assert (config.output_min, config.output_max, config.kd) == (5.0, -5.0, INF)


def test_pose_heading_is_a_float32():
    pose = Pose()
    pose.heading = 0.1
    assert pose.heading == 0.10000000149011612
    assert repr(pose) == "Pose(position=[0, 0, 0], heading=0.1)"


# --------------------------------------------------------------------------------------- Pose.position


def test_position_is_a_read_only_float32_view_of_the_pose():
    pose = Pose()
    view = pose.position
    assert view.dtype == np.float32 and view.shape == (3,)
    assert not view.flags.writeable
    pose.position = [1, 2, 3]
    assert view.tolist() == [1.0, 2.0, 3.0]
    with pytest.raises(ValueError):
        view[0] = 9.0
    assert pose.position.tolist() == [1.0, 2.0, 3.0]
    assert repr(pose) == "Pose(position=[1, 2, 3], heading=0)"


def test_position_view_keeps_the_pose_alive():
    pose = Pose()
    pose.position = [7.5, -8.25, 9.0]
    view = pose.position
    del pose
    gc.collect()
    others = [Pose() for _ in range(64)]  # would reuse the storage of a freed pose
    for other in others:
        other.position = [0, 0, 0]
    assert isinstance(view.base, Pose)
    assert view.tolist() == [7.5, -8.25, 9.0]


@pytest.mark.parametrize(
    "value",
    [
        np.array([4, 5, 6], dtype=np.float32),
        np.array([4, 5, 6], dtype=np.float64),
        np.array([4, 5, 6], dtype=np.int64),
        [4, 5, 6],
        (4.0, 5.0, 6.0),
        ((4,), (5,), (6,)),
        np.array([[4], [5], [6]], dtype=np.float32),
    ],
    ids=["float32", "float64", "int64", "list", "tuple", "nested-3x1", "array-3x1"],
)
def test_position_accepts_numeric_three_vectors_and_copies_them(value):
    pose = Pose()
    pose.position = value
    assert pose.position.tolist() == [4.0, 5.0, 6.0]
    if isinstance(value, np.ndarray):
        value[0] = 99
        assert pose.position.tolist() == [4.0, 5.0, 6.0]


@pytest.mark.parametrize(
    "value",
    [[1, 2], [1, 2, 3, 4], [[1, 2, 3]], np.zeros((1, 3)), np.zeros((3, 3)), ["a", "b", "c"], None, 5.0],
    ids=["two", "four", "nested-1x3", "array-1x3", "array-3x3", "strings", "None", "scalar"],
)
def test_position_refuses_other_shapes_and_content(value):
    pose = Pose()
    pose.position = [1, 2, 3]
    with pytest.raises(TypeError):
        pose.position = value
    assert pose.position.tolist() == [1.0, 2.0, 3.0]


def test_position_signature_names_the_eigen_vector():
    assert "numpy.ndarray[numpy.float32[3, 1]]" in Pose.position.fget.__doc__


# ------------------------------------------------------------------------------------------------ Level

LEVELS = [("trace", 0), ("debug", 1), ("info", 2), ("warn", 3), ("error", 4), ("critical", 5), ("off", 6)]


def test_level_members_in_order():
    assert [(name, member.value) for name, member in Level.__members__.items()] == LEVELS
    for name, value in LEVELS:
        member = getattr(Level, name)
        assert member.name == name and int(member) == value and Level(value) == member
        assert str(member) == f"Level.{name}"
        assert repr(member) == f"<Level.{name}: {value}>"


def test_level_members_stay_inside_the_enumeration():
    assert callable(foundation.debug) and Level.debug.value == 1
    for absent in ("trace", "critical", "off"):
        assert not hasattr(foundation, absent)


def test_level_is_not_arithmetic():
    assert Level(3) == Level.warn
    assert Level.warn != 3 and not (Level.warn == 3)
    with pytest.raises(TypeError):
        Level.warn < Level.error  # noqa: B015
    with pytest.raises(TypeError):
        foundation.set_global_level(3)
    with pytest.raises(TypeError):
        foundation.set_global_level("warn")


def test_level_hashes_and_pickles():
    assert {Level.warn: "w"}[Level(3)] == "w"
    assert pickle.loads(pickle.dumps(Level.critical)) == Level.critical


# ------------------------------------------------------------------------------------ logging functions

DOCSTRINGS = [
    ("initialize_logging", "initialize_logging() -> None", "Initialize and enable the logging system"),
    (
        "shutdown_logging",
        "shutdown_logging() -> None",
        "Flush and tear down the logger so that no further log calls touch spdlog",
    ),
    ("initialize_timer", "initialize_timer() -> None", "Initialize the timer for elapsed time logging"),
    (
        "set_global_level",
        "set_global_level(level: corvane.foundation.Level) -> None",
        "\n        Set the global runtime log level. Messages below this level are filtered.\n\n        Args:\n"
        "            level: The minimum log level to display (e.g., Level.trace, Level.debug, Level.info)\n    ",
    ),
    (
        "set_file_level",
        "set_file_level(filename: str, level: corvane.foundation.Level) -> None",
        "\n        Set the log level for a specific source file (by basename).\n\n        Args:\n"
        '            filename: The source file basename (e.g., "fused_odometry")\n'
        "            level: The minimum log level for this file\n    ",
    ),
    (
        "clear_file_level",
        "clear_file_level(filename: str) -> None",
        "\n        Remove the log level filter for a specific source file.\n\n        Args:\n"
        "            filename: The source file basename to clear\n    ",
    ),
    (
        "clear_filters",
        "clear_filters() -> None",
        "\n        Clear all file-specific filters and reset global level to INFO.\n    ",
    ),
    ("debug", "debug(message: str) -> None", "\n        Log a message with severity level debug\n    "),
    ("info", "info(message: str) -> None", "\n        Log a message with severity level info\n    "),
    ("warn", "warn(message: str) -> None", "\n        Log a message with severity level warn\n    "),
    ("error", "error(message: str) -> None", "\n        Log a message with severity level error\n    "),
    (
        "clear_package_level",
        "clear_package_level(package: str) -> None",
        "\n        Remove the log level filter for a package substring.\n\n        Args:\n"
        "            package: The package substring to clear\n    ",
    ),
    (
        "_log_filtered",
        "_log_filtered(level: corvane.foundation.Level, filepath: str, message: str) -> None",
        "\n        Log a message with file-based filtering (internal use).\n\n"
        "        Checks is_enabled_for(level, filepath) before logging, supporting both\n"
        "        per-file filtering (set_file_level) and package filtering (set_package_level).\n\n"
        "        Args:\n            level: The log level\n"
        "            filepath: The full source file path (used for filtering and display)\n"
        "            message: The log message\n    ",
    ),
]


@pytest.mark.parametrize("name, signature, doc", DOCSTRINGS, ids=[d[0] for d in DOCSTRINGS])
def test_logging_function_docstrings(name, signature, doc):
    # The binding layer writes the signature line, a blank line, the docstring and a newline.
    assert getattr(foundation, name).__doc__ == f"{signature}\n\n{doc}\n"


def test_set_package_level_docstring_layout():
    signature = "set_package_level(package: str, level: corvane.foundation.Level) -> None\n\n"
    doc = foundation.set_package_level.__doc__
    assert doc.startswith(signature) and doc.endswith("\n")
    body = doc[len(signature) : -1]
    lines = body.split("\n")
    assert lines[0] == ""
    assert lines[1] == "        Set the log level for all source files whose path contains the given substring."
    assert "set_file_level" in body and '"libkelm-motion"' in body and '"libkelm/step/motion"' in body
    assert body.endswith(
        "        Args:\n"
        "            package: A substring to match against the full source file path\n"
        "            level: The minimum log level for matching files\n    "
    )


@pytest.mark.parametrize(
    "call",
    [
        lambda: foundation.set_file_level(1, Level.debug),
        lambda: foundation.set_file_level("Motor", None),
        lambda: foundation.set_package_level(None, Level.debug),
        lambda: foundation.clear_file_level(3.0),
        lambda: foundation._log_filtered(2, MOTOR, "x"),
        lambda: foundation._log_filtered(Level.info, None, "x"),
        lambda: foundation.info(None),
    ],
)
def test_logging_functions_refuse_wrong_argument_types(call):
    with pytest.raises(TypeError):
        call()


THRESHOLD_CASES = [
    # (setup, level, path, emitted)
    ("", "info", MOTOR, True),
    ("", "debug", MOTOR, False),
    ("f.set_global_level(f.Level.warn)", "info", MOTOR, False),
    ("f.set_global_level(f.Level.trace)", "trace", MOTOR, True),
    ("f.set_file_level('Motor', f.Level.debug)", "debug", MOTOR, True),
    ("f.set_file_level('Motor', f.Level.debug)", "debug", "modules/libkelm-hal/src/MotorGroup", False),
    ("f.set_file_level('Motor', f.Level.off)", "error", MOTOR, False),
    ("f.set_file_level('Motor', f.Level.debug); f.set_package_level('libkelm-hal', f.Level.error)", "debug", MOTOR, True),
    ("f.set_file_level('Motor', f.Level.debug); f.set_package_level('libkelm-hal', f.Level.error)", "warn", SERVO, False),
    ("f.set_global_level(f.Level.error); f.set_package_level('libkelm-motion', f.Level.debug)", "debug", MOTION, True),
    ("f.set_global_level(f.Level.error); f.set_package_level('libkelm-motion', f.Level.debug)", "warn", MOTOR, False),
    ("f.set_package_level('libkelm/step/motion', f.Level.debug)", "debug", "libkelm/step/motion/planner.py", True),
    ("f.set_file_level(b'Motor', f.Level.debug)", "debug", MOTOR, True),
    ("f.set_package_level(bytearray(b'libkelm-hal'), f.Level.debug)", "debug", MOTOR, True),
    ("f.set_file_level('Motor', f.Level.error); f.set_package_level('libkelm-hal', f.Level.debug);"
     " f.clear_file_level('Motor')", "debug", MOTOR, True),
    ("f.set_package_level('libkelm-hal', f.Level.debug); f.clear_package_level('libkelm-hal')", "debug", MOTOR, False),
    ("f.set_global_level(f.Level.trace); f.set_file_level('Motor', f.Level.trace); f.clear_filters()",
     "debug", MOTOR, False),
    ("f.set_global_level(f.Level.trace); f.clear_filters()", "debug", "scripts/plain", False),
    ("f.set_global_level(f.Level.error); f.clear_filters()", "info", "scripts/plain", True),
]


@pytest.mark.parametrize("setup, level, path, emitted", THRESHOLD_CASES)
def test_log_filtered_threshold_matrix(setup, level, path, emitted):
    err = stderr_of(f"{setup}\nf._log_filtered(f.Level.{level}, {path!r}, 'the-marker')")
    assert (f"[{path}] the-marker" in err) == emitted, err


def test_messages_go_out_unformatted_one_line_each():
    err = stderr_of(
        f"""
        f.warn("50% done {{x}}")
        f._log_filtered(f.Level.warn, {MOTOR!r}, "50% done {{x}} %s")
        f.error(b"raw bytes")
        """
    )
    lines = err.splitlines()
    assert len(lines) == 3, err
    assert lines[0].endswith(" 50% done {x}")
    assert lines[1].endswith(f" [{MOTOR}] 50% done {{x}} %s")
    assert lines[2].endswith(" raw bytes")


def test_direct_functions_follow_the_global_level_only():
    err = stderr_of(
        f"""
        f.set_package_level("", f.Level.off)
        f.set_file_level("Motor", f.Level.off)
        f.info("direct-info")
        f._log_filtered(f.Level.error, {MOTOR!r}, "filtered-error")
        f.debug("direct-debug-hidden")
        f.set_global_level(f.Level.debug)
        f.debug("direct-debug-shown")
        f.set_global_level(f.Level.error)
        f.warn("direct-warn-hidden")
        f.error("direct-error")
        """
    )
    assert "direct-info" in err and "direct-debug-shown" in err and "direct-error" in err
    assert "filtered-error" not in err and "hidden" not in err


def test_logging_before_init_after_shutdown_and_after_init_again():
    err = stderr_of(
        f"""
        f.warn("before-init")
        f._log_filtered(f.Level.warn, {MOTOR!r}, "filtered-before-init")
        f.shutdown_logging()
        f.error("after-shutdown")
        f._log_filtered(f.Level.error, {MOTOR!r}, "filtered-after-shutdown")
        f.shutdown_logging()
        f.initialize_logging()
        f.initialize_timer()
        f.error("after-init")
        f.shutdown_logging()
        """
    )
    assert "before-init" in err and "filtered-before-init" in err and "after-init" in err
    assert "after-shutdown" not in err


# -------------------------------------------------------------------------------------- PidController


def test_pid_controller_defaults_to_the_default_config():
    pid = PidController()
    assert (pid.integral, pid.derivative) == (0.0, 0.0)
    assert pid.update(0.5, 0.02) == 0.5  # kp 1, ki 0, kd 0
    assert pid.update(25.0, 0.02) == 10.0  # output_max 10


def test_pid_update_takes_error_then_dt():
    pid = PidController(PidConfig(kp=0.0, ki=1.0, integral_deadband=0.0))
    assert pid.update(error=0.5, dt=0.02) == pytest.approx(0.01)
    assert pid.integral == pytest.approx(0.01)
    assert pid.update(1, 1) == pytest.approx(1.01)


def test_pid_reset_and_set_gains():
    config = PidConfig(kp=2.0, ki=1.0, kd=0.5, integral_deadband=0.0)
    used, fresh = PidController(config), PidController(config)
    for error in (1.0, -2.0, 3.5):
        used.update(error, 0.1)
    assert used.integral != 0.0 and used.derivative != 0.0
    used.reset()
    assert (used.integral, used.derivative) == (0.0, 0.0)
    assert [used.update(e, 0.05) for e in (0.3, 0.9, -0.4)] == [fresh.update(e, 0.05) for e in (0.3, 0.9, -0.4)]

    used.set_gains(0.0, 0.0, 0.0)
    assert used.update(5.0, 0.05) == 0.0
    used.set_gains(kp=3.0, ki=0.0, kd=0.0)
    assert used.update(1.0, 0.05) == 3.0


def test_pid_copies_its_config():
    config = PidConfig(kp=2.0)
    pid = PidController(config)
    config.kp = 100.0
    assert pid.update(1.0, 0.1) == 2.0
    assert not hasattr(pid, "config")


@pytest.mark.parametrize("dt", [0.0, -0.02, NAN])
def test_pid_unusable_dt_leaves_state_finite(dt):
    pid = PidController(PidConfig(ki=1.0, kd=1.0))
    pid.update(1.0, 0.1)
    before = (pid.integral, pid.derivative)
    assert math.isfinite(pid.update(2.0, dt))
    assert (pid.integral, pid.derivative) == before


@pytest.mark.parametrize(
    "call",
    [
        lambda: PidController(None),
        lambda: PidController(PidGains()),
        lambda: PidController().update("1", 0.1),
        lambda: PidController().update(1.0),
        lambda: PidController().set_gains(1.0, None, 0.0),
    ],
)
def test_pid_refuses_wrong_arguments(call):
    with pytest.raises(TypeError):
        call()


def test_pid_type_error_leaves_the_controller_unchanged():
    pid = PidController(PidConfig(ki=1.0))
    pid.update(1.0, 0.1)
    with pytest.raises(TypeError):
        pid.set_gains(5.0, "x", 0.0)
    assert pid.update(1.0, 0.1) == pytest.approx(1.2)  # kp still 1, ki still 1


@pytest.mark.parametrize("name", ["integral", "derivative"])
def test_pid_state_attributes_are_read_only(name):
    with pytest.raises(AttributeError):
        setattr(PidController(), name, 1.0)


# ------------------------------------------------------------------------------ FeedforwardController

GAINS = Feedforward(0.5, 2.0, 0.1)
AGAINST = Feedforward(-0.5, 0.0, 0.0)


@pytest.mark.parametrize(
    "gains, args, expected",
    [
        (GAINS, (1.0,), 2.5),
        (GAINS, (1.0, 3.0), 2.8),
        (GAINS, (-1.0,), -2.5),
        (GAINS, (0.0, 3.0), 0.1 * 3.0),
        (GAINS, (-0.0, 3.0), 0.1 * 3.0),
        (AGAINST, (2.0,), -0.5),
        (AGAINST, (-2.0,), 0.5),
        (Feedforward(), (123.0, -45.0), 0.0),
    ],
)
def test_feedforward_law(gains, args, expected):
    assert FeedforwardController(gains).calculate(*args) == pytest.approx(expected, rel=1e-15)


def test_feedforward_nan_velocity_gives_nan():
    assert math.isnan(FeedforwardController(GAINS).calculate(NAN))
    assert math.isnan(FeedforwardController(Feedforward()).calculate(NAN))


def test_feedforward_keyword_arguments():
    assert FeedforwardController(config=GAINS).calculate(velocity=1.0, acceleration=3.0) == pytest.approx(2.8)


def test_feedforward_config_is_a_live_view_that_keeps_the_controller_alive():
    controller = FeedforwardController(Feedforward(0.0, 1.0, 0.0))
    config = controller.config
    config.kV = 4.0
    assert controller.calculate(1.0) == 4.0
    del controller
    gc.collect()
    for _ in range(64):
        FeedforwardController(Feedforward(9.0, 9.0, 9.0))
    assert repr(config) == "Feedforward(kS=0, kV=4, kA=0)"


def test_feedforward_copies_assigned_and_constructor_configs():
    given = Feedforward(0.0, 1.0, 0.0)
    controller = FeedforwardController(given)
    given.kV = 50.0
    assert controller.calculate(1.0) == 1.0

    assigned = Feedforward(0.0, 3.0, 0.0)
    controller.config = assigned
    assigned.kV = 70.0
    assert controller.calculate(1.0) == 3.0


@pytest.mark.parametrize(
    "call",
    [
        lambda: FeedforwardController(None),
        lambda: FeedforwardController(PidGains()),
        lambda: FeedforwardController().calculate("fast"),
        lambda: FeedforwardController().calculate(1.0, None),
        lambda: setattr(FeedforwardController(), "config", PidGains()),
    ],
)
def test_feedforward_refuses_wrong_arguments(call):
    with pytest.raises(TypeError):
        call()
