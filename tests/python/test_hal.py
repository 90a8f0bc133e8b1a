"""Module corvane.hal: its entry, the port registries, motors, the IMU, analog and digital sensors.

Motor commands are observed through a simulated robot attached to the mock platform: a wheel that is
given time to settle reads back-EMF proportional to its commanded speed.
"""

import math
import subprocess
import sys
import time

import pytest

import corvane.foundation as foundation
import corvane.hal as hal
import corvane.map as cmap
import corvane.sim as sim

mock = sim.mock

MOTOR_KEY = "modules/libkelm-hal/src/Motor"
ANALOG_KEY = "modules/libkelm-hal/src/Analog"
DIGITAL_KEY = "modules/libkelm-hal/src/Digital"
SERVO_KEY = "modules/libkelm-hal/src/Servo"
MOCK_MOTOR_KEY = "modules/libkelm-platforms/mock/motor/src/Motor"
MOCK_IMU_KEY = "modules/libkelm-platforms/mock/imu/src/MPU9250"

# Long enough for a wheel of the default simulated robot (time constant 0.1 s) to reach its target.
SETTLE_S = 2.0
# Steady back-EMF of a wheel commanded 100 %: 30 rad/s over (2π/1440 rad per tick × 200 per second).
FULL_SPEED_BEMF = 34
HALF_SPEED_BEMF = 17
INT32_MIN = -2**31
TURN_AXIS_ERROR = ("Invalid turn axis mode '{}'. Expected one of: [-]world_z, [-]body_x, [-]body_y, "
                   "[-]body_z")


@pytest.fixture
def robot():
    """A differential robot on an empty table: left wheel on motor port 0, right wheel on port 1."""
    mock.configure(sim.RobotConfig(), sim.SimMotorMap(), cmap.WorldMap(), sim.Pose2D(0, 0, 0))


def line(level, key, message):
    return f"[{level}] [{key}] {message}"


def info(key, message):
    return line("info", key, message)


def warning(key, message):
    return line("warning", key, message)


def doc_text(function):
    """The docstring after the signature line that the binding layer puts in front, or None."""
    parts = function.__doc__.split("\n\n", 1)
    return parts[1].strip() if len(parts) == 2 else None


def settled_bemf(motor):
    mock.tick(SETTLE_S)
    return motor.get_bemf()


def pose_tuple():
    pose = mock.pose()
    return (pose.x, pose.y, pose.theta)


# ---- Module entry ----

def test_module_registers_its_classes_in_order():
    assert hal.__doc__ == "Python bindings for libkelm-hal"
    names = [name for name in vars(hal) if not name.startswith("_")]
    assert names == ["IMU", "AnalogSensor", "DigitalSensor", "IMotor", "Motor", "Servo", "IOdometryBridge",
                     "OdometryBridge", "platform"]
    assert not hasattr(hal, "IIMU")
    assert [base.__name__ for base in hal.IMU.__bases__] == ["pybind11_object"]
    assert hal.Motor.__bases__ == (hal.IMotor,)


def test_import_brings_foundation_and_the_default_calibration():
    program = ("import sys, corvane.hal as hal\n"
               "motor = hal.Motor(0)\n"
               "print('corvane.foundation' in sys.modules, motor.get_calibration().ticks_to_rad)\n")
    result = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["True", repr(2 * math.pi / 1440)]


def test_imotor_has_no_constructor():
    with pytest.raises(TypeError):
        hal.IMotor()


@pytest.mark.parametrize("name, on_imotor, on_motor", [
    ("set_speed", None, None),
    ("set_velocity", "Set velocity target in BEMF units - firmware handles PID", None),
    ("move_to_position", "Move to absolute position at given velocity", None),
    ("move_relative", "Move relative position at given velocity", None),
    ("get_bemf", "Read current BEMF velocity value from firmware", None),
    ("is_done", "Check if position move is complete", None),
    ("off", "Disable motor completely (no power, no brake \u2014 free-spinning)",
     "Disable motor completely (no power, no brake \u2014 free-spinning)"),
    ("reset_position_counter", "Reset the position counter to zero", "Reset the position counter to zero"),
    ("set_calibration", None, "Update motor calibration (including ticks_to_rad)"),
])
def test_motor_docstrings_differ_per_class(name, on_imotor, on_motor):
    assert doc_text(getattr(hal.IMotor, name)) == on_imotor
    assert doc_text(getattr(hal.Motor, name)) == on_motor


def test_imu_and_static_motor_docstrings():
    assert doc_text(hal.IMU.get_linear_acceleration) == (
        "Get gravity-compensated linear acceleration as (x, y, z) in m/s\u00b2")
    assert doc_text(hal.IMU.__init__) == "Create an IMU instance"
    assert doc_text(hal.Motor.send_heartbeat) == "Send a heartbeat to vambrel to keep the hardware watchdog alive."
    assert doc_text(hal.Motor.disable_all) is None


# ---- Port registries, per device kind ----

DEVICE_KINDS = [
    pytest.param(hal.Motor, 3, MOTOR_KEY, "Motor port {} is already in use!", id="motor"),
    pytest.param(hal.AnalogSensor, 5, ANALOG_KEY, "Analog port {} is already in use!", id="analog"),
    pytest.param(hal.DigitalSensor, 15, DIGITAL_KEY, "Digital port {} is already in use!", id="digital"),
    pytest.param(hal.Servo, 3, SERVO_KEY, "Servo port {} is already in use!", id="servo"),
]


@pytest.mark.parametrize("kind, highest, key, text", DEVICE_KINDS)
def test_ports_outside_the_range_are_refused(kind, highest, key, text, log):
    assert kind(highest).port == highest
    assert kind(0).port == 0
    for port in (highest + 1, -1, -2**31):
        with pytest.raises(IndexError, match="^Port number out of range$"):
            kind(port)
    assert not [entry for entry in log() if "already in use" in entry]


@pytest.mark.parametrize("kind, highest, key, text", DEVICE_KINDS)
def test_second_claim_warns_once_and_both_devices_live(kind, highest, key, text, log):
    first = kind(highest)
    second = kind(highest)
    assert (first.port, second.port) == (highest, highest)
    assert log().count(warning(key, text.format(highest))) == 1


@pytest.mark.parametrize("kind, highest, key, text", DEVICE_KINDS)
def test_claims_are_not_counted(kind, highest, key, text, log):
    first = kind(1)
    second = kind(1)
    del first
    third = kind(1)  # port 1 was freed by the first release, although `second` still uses it
    del second, third
    fourth = kind(1)
    assert fourth.port == 1
    assert log().count(warning(key, text.format(1))) == 1


def test_kinds_have_separate_registries(log):
    devices = [hal.Motor(1), hal.Servo(1), hal.AnalogSensor(3), hal.DigitalSensor(3)]
    assert len(devices) == 4
    assert not [entry for entry in log() if "already in use" in entry]


@pytest.mark.parametrize("kind", [hal.AnalogSensor, hal.DigitalSensor, hal.Motor])
@pytest.mark.parametrize("port", [1.0, "1", None, 2**31])
def test_port_must_be_an_int32(kind, port):
    with pytest.raises(TypeError):
        kind(port)


# ---- Motor: calibration ----

@pytest.mark.parametrize("ticks_to_rad, alpha, message", [
    (0.0, 0.5, "MotorCalibration: ticks_to_rad must be > 0"),
    (-1e-3, 0.5, "MotorCalibration: ticks_to_rad must be > 0"),
    (math.nan, 0.5, "MotorCalibration: ticks_to_rad must be > 0"),
    (0.0, 1.5, "MotorCalibration: ticks_to_rad must be > 0"),
    (0.01, 1.5, r"MotorCalibration: vel_lpf_alpha must be in \[0, 1\]"),
    (0.01, -1e-9, r"MotorCalibration: vel_lpf_alpha must be in \[0, 1\]"),
    (0.01, math.nan, r"MotorCalibration: vel_lpf_alpha must be in \[0, 1\]"),
])
def test_invalid_calibration_is_refused_before_the_port(ticks_to_rad, alpha, message, log):
    calibration = foundation.MotorCalibration(ticks_to_rad, alpha)
    for port in (1, 9):  # the calibration error wins over the range error
        with pytest.raises(ValueError, match=f"^{message}$"):
            hal.Motor(port, calibration=calibration)
    assert log() == []  # no claim, no constructor line
    hal.Motor(1)
    assert not [entry for entry in log() if "already in use" in entry]


@pytest.mark.parametrize("alpha", [0.0, 1.0])
def test_calibration_bounds_are_accepted(alpha):
    motor = hal.Motor(0, calibration=foundation.MotorCalibration(0.01, alpha))
    assert motor.get_calibration().vel_lpf_alpha == alpha


def test_calibration_is_copied_in_and_out(log):
    given = foundation.MotorCalibration(0.02, 0.25)
    motor = hal.Motor(2, True, given)
    given.ticks_to_rad = 5.0
    copy = motor.get_calibration()
    copy.ticks_to_rad = 7.0
    assert (motor.get_calibration().ticks_to_rad, motor.get_calibration().vel_lpf_alpha) == (0.02, 0.25)

    motor.set_calibration(copy)
    assert motor.get_calibration().ticks_to_rad == 7.0
    with pytest.raises(ValueError, match="ticks_to_rad"):
        motor.set_calibration(foundation.MotorCalibration(0.0, 0.5))
    assert motor.get_calibration().ticks_to_rad == 7.0
    assert log() == [
        info(MOCK_MOTOR_KEY, "Mock Motor ctor port=2 inverted=true"),
        info(MOCK_MOTOR_KEY, "Mock Motor port=2 setCalibration ticks_to_rad=7"),
    ]


def test_set_calibration_logs_the_shortest_exact_value(log):
    motor = hal.Motor(0)
    motor.set_calibration(foundation.MotorCalibration())
    assert log()[-1] == info(MOCK_MOTOR_KEY, "Mock Motor port=0 setCalibration ticks_to_rad=0.004363323129985824")


@pytest.mark.parametrize("calibration", [None, 0.5, (0.01, 0.5)])
def test_calibration_of_another_type_is_refused(calibration):
    with pytest.raises(TypeError):
        hal.Motor(0, calibration=calibration)
    motor = hal.Motor(0)
    with pytest.raises(TypeError):
        motor.set_calibration(calibration)


# ---- Motor: commands and readings ----

@pytest.mark.parametrize("inverted, percent, bemf", [
    (False, 100, FULL_SPEED_BEMF),
    (False, -100, -FULL_SPEED_BEMF),
    (False, 50, HALF_SPEED_BEMF),
    (False, 0, 0),
    (True, 100, -FULL_SPEED_BEMF),
    (True, -100, FULL_SPEED_BEMF),
    (True, 50, -HALF_SPEED_BEMF),
    (True, 0, 0),
])
def test_set_speed_drives_the_wheel(robot, inverted, percent, bemf):
    motor = hal.Motor(0, inverted)
    motor.set_speed(percent)
    assert settled_bemf(motor) == bemf


@pytest.mark.parametrize("percent", [101, -101, 2**31 - 1, INT32_MIN])
def test_set_speed_outside_the_range_sends_nothing(robot, percent):
    motor = hal.Motor(0)
    motor.set_speed(50)
    with pytest.raises(IndexError, match="^speed -100 - 100$"):
        motor.set_speed(percent)
    assert settled_bemf(motor) == HALF_SPEED_BEMF


@pytest.mark.parametrize("inverted, velocity, bemf", [
    (False, 120, 120),
    (True, 120, -120),
    (True, -7, 7),
    (False, 0, 0),
])
def test_set_velocity_sets_the_wheel_target(robot, inverted, velocity, bemf):
    motor = hal.Motor(0, inverted)
    motor.set_velocity(velocity)
    assert settled_bemf(motor) == bemf


@pytest.mark.parametrize("inverted, sign", [(False, -1), (True, 1)])
def test_set_velocity_of_the_lowest_int_keeps_its_direction(robot, inverted, sign):
    motor = hal.Motor(0, inverted)
    motor.set_velocity(INT32_MIN)
    mock.tick(0.01)  # a tenth of the way: the full target is beyond what a reading can hold
    assert motor.get_bemf() * sign > 10**8


def test_inversion_mirrors_commands_but_not_readings(robot):
    left = hal.Motor(0, inverted=True)
    right = hal.Motor(1)
    left.set_speed(-50)
    right.set_speed(50)
    mock.tick(SETTLE_S)
    assert left.get_bemf() == right.get_bemf() == HALF_SPEED_BEMF
    assert left.get_position() == right.get_position() > 0
    assert (left.inverted, right.inverted) == (True, False)


def test_position_moves_and_counter_reset_change_nothing(robot):
    motor = hal.Motor(0)
    motor.set_speed(30)
    mock.tick(SETTLE_S)
    position, bemf = motor.get_position(), motor.get_bemf()
    motor.move_to_position(100, 5000)
    motor.move_relative(-100, -5000)
    motor.reset_position_counter()
    assert (motor.get_position(), motor.get_bemf()) == (position, bemf)
    assert motor.is_done() is True
    assert hal.Motor.send_heartbeat() is None


def robot_is_still():
    """Whether the simulated robot stays put over a further second."""
    mock.tick(SETTLE_S)
    before = pose_tuple()
    mock.tick(1.0)
    return math.dist(before[:2], pose_tuple()[:2]) < 1e-3


@pytest.mark.parametrize("stop, message", [
    (hal.Motor.brake, "Mock Motor port=0 brake"),
    (hal.Motor.off, "Mock Motor port=0 off"),
    (lambda motor: hal.Motor.disable_all(), "Mock Motor disableAll executed"),
], ids=["brake", "off", "disable_all"])
def test_stops_halt_the_simulated_wheel(robot, stop, message, log):
    motor = hal.Motor(0)
    motor.set_speed(100)
    mock.tick(SETTLE_S)
    assert not robot_is_still()
    log()
    stop(motor)
    assert log() == [info(MOCK_MOTOR_KEY, message)]
    assert robot_is_still()
    assert motor.get_bemf() == 0


def test_disable_all_stops_slots_without_motor_objects(log):
    motors = sim.SimMotorMap()
    motors.kind = sim.DrivetrainKind.MECANUM
    mock.configure(sim.RobotConfig(), motors, cmap.WorldMap(), sim.Pose2D(0, 0, 0))
    for port, percent in enumerate((100, 60, -40, 100)):
        mock.set_motor_command(port, percent)
    mock.tick(SETTLE_S)
    assert not robot_is_still()
    hal.Motor.disable_all()
    assert robot_is_still()
    assert log() == [info(MOCK_MOTOR_KEY, "Mock Motor disableAll executed")]


def test_destructor_brakes_and_frees_the_port(robot, log):
    motor = hal.Motor(0)
    motor.set_speed(100)
    mock.tick(SETTLE_S)
    del motor
    assert log()[-1] == info(MOCK_MOTOR_KEY, "Mock Motor port=0 brake")
    assert robot_is_still()
    hal.Motor(0)
    assert not [entry for entry in log() if "already in use" in entry]


def test_motor_log_lines(log):
    motor = hal.Motor(3, inverted=True)
    hal.Motor.enable_all()
    motor.off()
    assert log() == [
        info(MOCK_MOTOR_KEY, "Mock Motor ctor port=3 inverted=true"),
        info(MOCK_MOTOR_KEY, "Mock Motor enableAll executed (no-op on mock)"),
        info(MOCK_MOTOR_KEY, "Mock Motor port=3 off"),
    ]


def test_motor_lines_follow_their_own_key_filter(log):
    foundation.set_package_level("libkelm-platforms/mock/motor", foundation.Level.warn)
    first = hal.Motor(2)
    second = hal.Motor(2)
    first.brake()
    assert log() == [warning(MOTOR_KEY, "Motor port 2 is already in use!")]
    assert second.port == 2


# ---- IMU ----

@pytest.mark.parametrize("text, mode", [
    ("world_z", "world_z"), ("", "world_z"), ("yaw", "world_z"), ("HEADING", "world_z"), ("Yaw", "world_z"),
    ("-", "world_z"), ("body_x", "body_x"), ("BODY_X", "body_x"), ("Body X", "body_x"), ("body-x", "body_x"),
    ("x", "body_x"), ("-body_x", "body_x"), ("y", "body_y"), ("-Body-Y", "body_y"), ("z", "body_z"),
    ("-z", "body_z"), ("body_z", "body_z"),
])
def test_turn_axis_texts(text, mode):
    imu = hal.IMU()
    assert imu.get_yaw_rate_axis_mode() == "world_z"
    imu.set_yaw_rate_axis_mode(text)
    assert imu.get_yaw_rate_axis_mode() == mode


@pytest.mark.parametrize("text", ["--x", " x", "x ", "roll", "world z2", "b\u00f6dy_x", "\u00ff", "-\u0130"])
def test_invalid_turn_axis_keeps_the_previous_axis(robot, text):
    imu = hal.IMU()
    imu.set_yaw_rate_axis_mode("-z")
    with pytest.raises(ValueError) as error:
        imu.set_yaw_rate_axis_mode(text)
    assert str(error.value) == TURN_AXIS_ERROR.format(text)
    assert imu.get_yaw_rate_axis_mode() == "body_z"
    turn_in_place()
    assert imu.get_yaw_rate() < -5  # the sign survived too


def turn_in_place():
    """Left wheel back, right wheel forward, settled: the robot turns at about 6 rad/s."""
    mock.set_motor_command(0, -50)
    mock.set_motor_command(1, 50)
    mock.tick(SETTLE_S)


@pytest.mark.parametrize("text, sign", [("world_z", 1), ("body_z", 1), ("-yaw", -1), ("-", -1), ("-z", -1)])
def test_yaw_rate_follows_the_simulated_turn(robot, text, sign):
    imu = hal.IMU()
    turn_in_place()
    imu.set_yaw_rate_axis_mode(text)
    assert imu.get_yaw_rate() == pytest.approx(sign * mock.yaw_rate(), abs=0.1)


def test_only_gyro_z_follows_the_simulator(robot):
    imu = hal.IMU()
    turn_in_place()
    yaw_rate = mock.yaw_rate()
    assert yaw_rate > 5
    accel, gyro, mag = imu.read()
    assert gyro[2] == pytest.approx(yaw_rate, abs=0.1)
    assert imu.get_angular_velocity()[2] == pytest.approx(yaw_rate, abs=0.1)
    assert gyro[:2] == pytest.approx((0, 0), abs=0.1)
    assert accel == pytest.approx((0, 0, 9.81), abs=0.1)
    assert mag == pytest.approx((0, 0, 1), abs=0.1)
    imu.set_yaw_rate_axis_mode("body_x")
    assert imu.get_yaw_rate() == pytest.approx(0, abs=0.1)


def test_imu_reads_are_noisy_static_values_without_a_simulator():
    imu = hal.IMU()
    first, second = imu.read(), imu.read()
    assert first != second
    for reading in (first, second):
        assert [value for triple in reading for value in triple] == pytest.approx(
            [0, 0, 9.81, 0, 0, 0, 0, 0, 1], abs=0.1)
        assert all(type(value) is float for triple in reading for value in triple)
    assert imu.get_yaw_rate() == pytest.approx(0, abs=0.1)


def test_imu_firmware_quantities_are_zero():
    imu = hal.IMU()
    assert imu.get_linear_acceleration() == (0.0, 0.0, 0.0)
    assert imu.get_integrated_velocity() == (0.0, 0.0, 0.0)
    assert imu.reset_integrated_velocity() is None
    assert imu.get_heading() == 0.0


def test_second_imu_warns_and_any_destruction_clears_the_flag(log):
    first = hal.IMU()
    second = hal.IMU()
    assert log() == [warning(MOCK_IMU_KEY, "IMU is already initialized!")]
    del second
    third = hal.IMU()
    assert log() == []
    assert first.get_yaw_rate_axis_mode() == third.get_yaw_rate_axis_mode() == "world_z"


def test_calibrate_logs_and_changes_nothing(log):
    imu = hal.IMU()
    imu.set_yaw_rate_axis_mode("-y")
    imu.calibrate()
    assert log() == [info(MOCK_IMU_KEY, "[IMU Mock] Calibration complete (simulated).")]
    assert imu.get_yaw_rate_axis_mode() == "body_y"


# ---- Analog and digital sensors ----

def test_fresh_sensors_read_the_static_values():
    for port in range(6):
        assert hal.AnalogSensor(port).read() in (511, 512)
    assert not any(hal.DigitalSensor(port).read() for port in range(16))
    assert type(hal.DigitalSensor(0).read()) is bool


def test_analog_read_reports_a_bound_simulated_sensor(robot):
    mock.attach_distance_sensor(2, 5.0, 0.0)
    sensor = hal.AnalogSensor(2)
    assert sensor.read() == mock.read_analog(2)
    assert hal.AnalogSensor(3).read() in (511, 512)


@pytest.mark.parametrize("read, ticks", [
    (lambda devices: devices["analog"].read(), True),
    (lambda devices: devices["imu"].get_yaw_rate(), True),
    (lambda devices: devices["digital"].read(), False),
    (lambda devices: devices["motor"].get_position(), False),
    (lambda devices: devices["motor"].get_bemf(), False),
    (lambda devices: devices["imu"].get_linear_acceleration(), False),
], ids=["analog", "gyro", "digital", "encoder", "bemf", "linear-acceleration"])
def test_which_reads_advance_the_simulator(robot, read, ticks):
    devices = {"analog": hal.AnalogSensor(0), "digital": hal.DigitalSensor(0), "motor": hal.Motor(0),
               "imu": hal.IMU()}
    devices["motor"].set_speed(100)
    mock.enable_auto_tick(True)
    time.sleep(0.02)
    before = pose_tuple()
    read(devices)
    assert (pose_tuple() != before) == ticks


def test_sensor_ports_are_read_only():
    for sensor in (hal.AnalogSensor(1), hal.DigitalSensor(1)):
        with pytest.raises(AttributeError):
            sensor.port = 2


# ---- Odometry bridge ----

def public_members(cls):
    return [name for name in vars(cls) if not name.startswith("_")]


def test_odometry_bridge_interface_cannot_be_created():
    with pytest.raises(TypeError):
        hal.IOdometryBridge()
    assert hal.IOdometryBridge.__doc__ is None
    assert public_members(hal.IOdometryBridge) == []


def test_odometry_bridge_is_created_without_arguments_and_has_no_operations():
    assert hal.OdometryBridge.__bases__ == (hal.IOdometryBridge,)
    assert hal.OdometryBridge.__doc__ == "Platform-provided odometry bridge for coprocessor communication."
    assert public_members(hal.OdometryBridge) == []
    assert isinstance(hal.OdometryBridge(), hal.IOdometryBridge)
    with pytest.raises(TypeError):
        hal.OdometryBridge(0)
