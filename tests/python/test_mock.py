"""Submodule corvane.sim.mock: the process-wide mock platform with its attached simulator."""

import importlib.util
import math
import os
import subprocess
import sys
import textwrap
import time

import numpy as np
import pytest

import corvane.map as cmap
import corvane.sim as sim

DEFAULT_MAX_STEP = 0.05
# Longer than every auto-tick cap used below, so each read after it advances by exactly one cap.
PAUSE = 0.12
# Far more ticks than any drive below needs to reach its mark: a robot that never gets there fails
# the test instead of hanging it.
MAX_TICKS = 1000


@pytest.fixture
def mock():
    """The platform at rest (the shared fixture resets it): no simulator, auto-tick off, motors stopped."""
    return sim.mock


def configure(start=None, world_map=None):
    sim.mock.configure(sim.RobotConfig(), sim.SimMotorMap(), world_map or cmap.WorldMap(), start)


def drive(left, right):
    sim.mock.set_motor_command(0, left)
    sim.mock.set_motor_command(1, right)


def reference_world(start, left, right):
    """A standalone simulator in the state the platform's should be in."""
    world = sim.SimWorld()
    world.set_pose(start)
    world.set_motor_command(0, left)
    world.set_motor_command(1, right)
    return world


def assert_same_pose(actual, expected):
    assert (actual.x, actual.y, actual.theta) == (expected.x, expected.y, expected.theta)


def wall_ahead_map():
    """A 200 x 100 table with a wall across it at x = 40."""
    world_map = cmap.WorldMap()
    world_map.load_from_dict(200, 100, [
        {"kind": "wall", "startX": 40, "startY": 0, "endX": 40, "endY": 100, "widthCm": 0}])
    return world_map


def run_python(code):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=env,
                          capture_output=True, text=True, timeout=60)


# ---- Face of the submodule ----

DOCSTRINGS = {
    "configure": "Attach a fresh SimWorld to the MockPlatform singleton with the given config and "
                 "scene. After this, HAL Motor::setSpeed writes drive the sim and "
                 "OdometryBridge::readOdometry reports its pose.",
    "detach": "Detach the sim from MockPlatform. OdometryBridge goes back to reporting zero.",
    "has_sim": None,
    "pose": None,
    "yaw_rate": None,
    "tick": "Manually advance the sim by dt seconds. Use this from pytest for fully deterministic runs.",
    "enable_auto_tick": "When enabled, every call into the mock HAL that reads sim state (getAnalog, "
                        "readOdometry, gyroZ) first advances the sim by the wall-clock delta since "
                        "the last tick.",
    "set_auto_tick_max_step": "Cap on how far a single auto-tick advances the sim (default 50 ms).",
    "attach_line_sensor": None,
    "attach_distance_sensor": None,
    "set_motor_command": "Write a motor command through the MockPlatform HAL path \u2014 the same one "
                         "the real Motor::setSpeed uses. This drives the attached SimWorld.",
    "read_odometry": "Return the current odometry snapshot as (x_m, y_m, heading_rad, "
                     "yaw_rate_rad_s), relative to the last reset / configure. Auto-ticks if enabled.",
    "reset_origin": "Capture the current ground-truth pose as the new odometry origin. After this, "
                    "read_odometry() reports motion relative to the captured pose. Mirrors STM32 "
                    "coprocessor reset behavior.",
    "read_analog": "Read an analog value through the mock HAL path. Auto-ticks if enabled and "
                   "returns the sim sensor value when one is bound to `port`, otherwise the stock "
                   "static analog value.",
}


def test_functions_in_registration_order():
    assert [name for name in vars(sim.mock) if not name.startswith("_")] == list(DOCSTRINGS)


@pytest.mark.parametrize("name, text", DOCSTRINGS.items())
def test_docstrings_follow_the_signature_line(name, text):
    signature, _, rest = getattr(sim.mock, name).__doc__.partition("\n")
    assert signature.startswith(name + "(")
    assert rest.strip() == (text or "")


def test_keyword_names_and_defaults():
    docs = {name: getattr(sim.mock, name).__doc__.partition("\n")[0] for name in DOCSTRINGS}
    assert "start_pose: Optional[corvane.sim.Pose2D] = None" in docs["configure"]
    assert "(analog_port: int, forward_cm: float, strafe_cm: float, name: str = '')" in docs[
        "attach_line_sensor"]
    assert ("mount_angle_rad: float = 0.0, max_range_cm: float = 100.0, name: str = ''"
            in docs["attach_distance_sensor"])
    assert "(port: int, signed_percent: int)" in docs["set_motor_command"]


# ---- Without a simulator ----

def test_fresh_process_without_simulator():
    result = run_python("""
        import corvane.sim as sim
        m = sim.mock
        print([m.read_analog(p) for p in range(8)] + [m.read_analog(255)])
        m.tick(0.1); m.reset_origin(); m.attach_line_sensor(0, 5.0, 0.0); m.detach()
        print(m.has_sim(), repr(m.pose()), m.yaw_rate(), m.read_odometry())
    """)
    assert result.returncode == 0, result.stderr
    analog, state = result.stdout.splitlines()
    values = eval(analog)
    assert all(v in (511, 512) for v in values[:6]), values
    assert values[6:] == [0, 0, 0]
    assert state == "False Pose2D(x=0.000000, y=0.000000, theta=0.000000) 0.0 (0.0, 0.0, 0.0, 0.0)"


def test_detach_returns_to_zeros(mock):
    configure(sim.Pose2D(50, 30, 0))
    drive(100, 100)
    mock.tick(0.1)
    mock.detach()
    mock.tick(0.1)
    mock.reset_origin()
    assert not mock.has_sim()
    assert mock.read_odometry() == (0.0, 0.0, 0.0, 0.0)
    assert repr(mock.pose()) == "Pose2D(x=0.000000, y=0.000000, theta=0.000000)"
    assert mock.yaw_rate() == 0.0


def test_commands_without_simulator_are_not_replayed(mock):
    drive(100, 100)
    configure()
    mock.tick(0.1)
    assert mock.pose().x == 0.0
    mock.attach_distance_sensor(2, 5.0, 0.0)
    mock.detach()
    mock.attach_distance_sensor(3, 5.0, 0.0)  # no simulator: nothing to attach to
    configure()
    assert mock.read_analog(3) in (511, 512)


# ---- Attach, drive and read ----

@pytest.mark.parametrize("start, expected", [
    ((sim.Pose2D(50, 30, 0),), (50.0, 30.0, 0.0)),
    ((None,), (0.0, 0.0, 0.0)),
    ((), (0.0, 0.0, 0.0)),
])
def test_configure_places_the_robot_and_the_origin(mock, start, expected):
    mock.configure(sim.RobotConfig(), sim.SimMotorMap(), cmap.WorldMap(), *start)
    pose = mock.pose()
    assert mock.has_sim()
    assert (pose.x, pose.y, pose.theta) == expected
    assert mock.read_odometry() == (0.0, 0.0, 0.0, 0.0)


def test_pose_is_a_copy(mock):
    configure(sim.Pose2D(50, 30, 0))
    pose = mock.pose()
    pose.x = 0
    assert mock.pose().x == 50.0


@pytest.mark.parametrize("percent, equivalent", [
    (50, 50), (-30, -30), (0, 0), (150, 100), (-150, -100),
    (2**30, 100), (2**31 - 1, 100), (-2**31, -100),  # huge commands drive at full power
])
def test_motor_commands_drive_the_simulator(mock, percent, equivalent):
    configure(sim.Pose2D(50, 30, 0))
    drive(percent, percent)
    mock.tick(0.1)
    reference = reference_world(sim.Pose2D(50, 30, 0), equivalent, equivalent)
    reference.tick(0.1)
    assert_same_pose(mock.pose(), reference.pose)


def test_command_on_a_port_without_wheel_changes_nothing(mock):
    configure()
    sim.mock.set_motor_command(7, 50)
    sim.mock.set_motor_command(3, 50)
    mock.tick(0.1)
    assert mock.pose().x == 0.0


@pytest.mark.parametrize("call", [
    lambda m: m.set_motor_command(256, 50),
    lambda m: m.set_motor_command(300, 50),
    lambda m: m.set_motor_command(-1, 50),
    lambda m: m.set_motor_command(1.0, 50),
    lambda m: m.set_motor_command(0, 2**31),
    lambda m: m.set_motor_command(0, 50.0),
    lambda m: m.read_analog(256),
    lambda m: m.read_analog(-1),
    lambda m: m.read_analog(0.0),
    lambda m: m.attach_line_sensor(256, 0, 0),
    lambda m: m.attach_distance_sensor(0, "5", 0),
    lambda m: m.tick("0.1"),
    lambda m: m.configure(None, sim.SimMotorMap(), cmap.WorldMap()),
    lambda m: m.configure(sim.RobotConfig(), None, cmap.WorldMap()),
    lambda m: m.configure(sim.RobotConfig(), sim.SimMotorMap(), None),
    lambda m: m.configure(sim.RobotConfig(), sim.SimMotorMap(), {"widthCm": 1}),
    lambda m: m.configure(sim.RobotConfig(), sim.SimMotorMap(), cmap.WorldMap(), (1, 2, 3)),
])
def test_arguments_that_do_not_convert_raise_type_error_and_change_nothing(mock, call):
    with pytest.raises(TypeError):
        call(mock)
    assert not mock.has_sim()


def test_odometry_is_the_relative_pose_in_metres_as_float_products(mock):
    configure(sim.Pose2D(50, 30, 0))
    drive(60, 40)
    for _ in range(5):
        mock.tick(0.1)
    pose = mock.pose()
    x, y, heading, yaw_rate = mock.read_odometry()
    # With origin heading 0 the relative pose is the plain difference; metres are float products.
    assert x == float(np.float32(np.float32(pose.x) - np.float32(50)) * np.float32(0.01))
    assert y == float(np.float32(np.float32(pose.y) - np.float32(30)) * np.float32(0.01))
    assert heading == pose.theta
    assert yaw_rate == mock.yaw_rate() != 0.0


def test_odometry_runs_along_a_rotated_origin(mock):
    configure(sim.Pose2D(50, 30, math.pi / 2))
    drive(100, 100)
    for _ in range(MAX_TICKS):
        if mock.pose().y >= 130:
            break
        mock.tick(0.05)
    pose = mock.pose()
    x, y, heading, _ = mock.read_odometry()
    assert x == pytest.approx((pose.y - 30) * 0.01, abs=1e-5)
    assert x > 1.0
    assert y == pytest.approx(0.0, abs=1e-5)
    assert heading == 0.0


def test_relative_heading_wraps_for_a_rotated_origin(mock):
    configure(sim.Pose2D(0, 0, 3.0))
    drive(-50, 50)  # turns left, so the ground-truth heading passes pi and wraps to negative
    for _ in range(MAX_TICKS):
        if mock.pose().theta <= 0:
            break
        mock.tick(0.02)
    heading = mock.read_odometry()[2]
    assert heading == pytest.approx(mock.pose().theta + 2 * math.pi - 3.0, abs=1e-5)
    assert 0 < heading < 0.5


def test_reset_origin_captures_the_current_pose(mock):
    configure(sim.Pose2D(50, 30, 0.5))
    drive(80, 20)
    for _ in range(5):
        mock.tick(0.1)
    mock.reset_origin()
    assert mock.read_odometry()[:3] == (0.0, 0.0, 0.0)


def test_distance_sensor_answers_its_analog_port_without_noise(mock):
    configure(sim.Pose2D(10, 50, 0), wall_ahead_map())
    mock.attach_distance_sensor(2, 5.0, 0.0)
    assert [mock.read_analog(2) for _ in range(20)] == [341] * 20  # wall 25 cm ahead
    mock.attach_distance_sensor(2, 5.0, 0.0, 1.5708, 30.0, "left")
    assert mock.read_analog(2) == 275
    assert mock.read_analog(1) in (511, 512)


def test_line_sensor_answers_its_analog_port(mock):
    line_map = cmap.WorldMap()
    line_map.load_from_dict(200, 100, [
        {"kind": "line", "startX": 0, "startY": 50, "endX": 200, "endY": 50, "widthCm": 2}])
    configure(sim.Pose2D(10, 50, 0), line_map)
    mock.attach_line_sensor(0, 5.0, 0.0)
    mock.attach_line_sensor(analog_port=1, forward_cm=5.0, strafe_cm=3.0, name="side")
    assert (mock.read_analog(0), mock.read_analog(1)) == (0, 1023)


def test_configure_copies_the_map(mock):
    world_map = wall_ahead_map()
    configure(sim.Pose2D(10, 50, 0), world_map)
    world_map.segments = []
    mock.attach_distance_sensor(2, 5.0, 0.0)
    assert mock.read_analog(2) == 341


def test_reconfigure_gives_a_fresh_simulator(mock):
    configure(sim.Pose2D(10, 50, 0), wall_ahead_map())
    mock.attach_distance_sensor(2, 5.0, 0.0)
    drive(100, 100)
    mock.tick(0.1)
    configure(sim.Pose2D(60, 70, 1.0))
    assert_same_pose(mock.pose(), sim.Pose2D(60, 70, 1.0))
    assert mock.read_analog(2) in (511, 512)  # the sensor went with the old simulator
    mock.tick(0.1)
    assert_same_pose(mock.pose(), sim.Pose2D(60, 70, 1.0))  # and so did the wheel commands
    assert mock.read_odometry() == (0.0, 0.0, 0.0, 0.0)


# ---- Auto-tick ----

@pytest.fixture
def auto_ticked(mock):
    """A robot at full power with auto-tick enabled, and a standalone twin to compare with."""
    start = sim.Pose2D(0, 0, 0)
    configure(start)
    drive(100, 100)
    mock.enable_auto_tick(True)
    return reference_world(start, 100, 100)


def test_auto_tick_advances_at_most_one_maximum_step_per_read(mock, auto_ticked):
    time.sleep(PAUSE)
    mock.read_analog(0)
    auto_ticked.tick(DEFAULT_MAX_STEP)  # the rest of the pause is dropped
    assert_same_pose(mock.pose(), auto_ticked.pose)
    for ignored in (0.0, -1.0, float("nan")):
        mock.set_auto_tick_max_step(ignored)
        time.sleep(PAUSE)
        mock.read_odometry()
        auto_ticked.tick(DEFAULT_MAX_STEP)
        assert_same_pose(mock.pose(), auto_ticked.pose)
    mock.set_auto_tick_max_step(0.1)
    time.sleep(PAUSE)
    mock.read_analog(5)
    auto_ticked.tick(0.1)
    assert_same_pose(mock.pose(), auto_ticked.pose)


def test_reads_that_do_not_tick(mock, auto_ticked):
    time.sleep(PAUSE)
    mock.pose()
    mock.yaw_rate()
    mock.has_sim()
    mock.read_analog(6)
    assert_same_pose(mock.pose(), sim.Pose2D(0, 0, 0))
    mock.read_odometry()
    assert mock.pose().x > 0


def test_disabled_auto_tick_leaves_the_simulator_still(mock, auto_ticked):
    mock.enable_auto_tick(False)
    time.sleep(PAUSE)
    mock.read_analog(0)
    mock.read_odometry()
    assert_same_pose(mock.pose(), sim.Pose2D(0, 0, 0))


# ---- One platform per process ----

@pytest.mark.skipif(importlib.util.find_spec("corvane.hal") is None, reason="corvane.hal is not built")
def test_one_platform_across_modules_and_a_clean_exit_with_motors_running():
    result = run_python("""
        import corvane.map as cmap
        import corvane.sim as sim
        sim.mock.configure(sim.RobotConfig(), sim.SimMotorMap(), cmap.WorldMap(), sim.Pose2D(50, 50, 0))
        sim.mock.attach_distance_sensor(2, 5.0, 0.0)
        import corvane.hal as hal
        print(hal.AnalogSensor(2).read())
        left, right = hal.Motor(0), hal.Motor(1)
        left.set_speed(100)
        right.set_speed(100)
        sim.mock.tick(0.1)
        print(sim.mock.pose().x > 50)
    """)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["275", "True"]
