"""Class Servo of module corvane.hal: ports, the stored float position and the servo port registry.

The modes and positions a servo sends to the platform are checked natively (tests/native/servo_test.cpp):
nothing in Python reads the platform's servo slots back.
"""

import gc
import math
import struct

import pytest

import corvane.foundation as foundation
import corvane.hal as hal


def f32(value):
    """The value rounded to single precision, as the servo stores it."""
    return struct.unpack("f", struct.pack("f", value))[0]


def test_python_face_in_registration_order():
    assert [name for name in vars(hal.Servo) if not name.startswith("_")] == [
        "set_position", "get_position", "enable", "disable", "port", "fully_disable_all",
        "set_smooth_position"]
    assert hal.Servo.__doc__ is None


@pytest.mark.parametrize("port", [0, 3])
def test_new_servo_has_its_port_and_position_0(port):
    servo = hal.Servo(port)
    assert servo.port == port
    assert servo.get_position() == 0.0
    with pytest.raises(AttributeError):
        servo.port = 1


@pytest.mark.parametrize("port", [-1, 4, 2**31 - 1])
def test_port_outside_0_to_3_is_an_index_error(port):
    with pytest.raises(IndexError, match="^Port number out of range$"):
        hal.Servo(port)


@pytest.mark.parametrize("position", [90.7, 0.0, 180.0, 12345.678])
def test_set_position_stores_the_float(position):
    servo = hal.Servo(1)
    assert servo.set_position(position) is None
    assert servo.get_position() == f32(position)


@pytest.mark.parametrize("position", [-5.0, -0.5, 65535.5, 70000.0, math.inf, -math.inf])
def test_position_outside_the_platform_range_is_accepted_and_kept(position):
    servo = hal.Servo(1)
    servo.set_position(position)
    servo.disable()
    servo.enable()
    assert servo.get_position() == f32(position)


def test_nan_position_is_accepted_and_kept():
    servo = hal.Servo(1)
    servo.set_position(math.nan)
    servo.enable()
    assert math.isnan(servo.get_position())


@pytest.mark.parametrize("arguments", [(120, 10), (120, 10, 0), (120.0, 10.0, 3)])
def test_set_smooth_position_commands_the_target_at_once(arguments):
    servo = hal.Servo(2)
    assert servo.set_smooth_position(*arguments) is None
    assert servo.get_position() == 120.0


def test_set_smooth_position_names_its_arguments_with_easing_3_by_default():
    servo = hal.Servo(2)
    servo.set_smooth_position(target_deg=45.5, speed_deg_per_sec=30.0)
    assert servo.get_position() == 45.5
    assert "easing: int = 3" in hal.Servo.set_smooth_position.__doc__


def test_fully_disable_all_needs_no_object_and_keeps_stored_positions():
    assert hal.Servo.fully_disable_all() is None
    servos = [hal.Servo(port) for port in range(4)]
    for port, servo in enumerate(servos):
        servo.set_position(10.0 * (port + 1))
    hal.Servo.fully_disable_all()
    assert [servo.get_position() for servo in servos] == [10.0, 20.0, 30.0, 40.0]


def test_second_servo_on_a_port_warns_and_the_first_release_frees_it(capfd):
    first = hal.Servo(3)
    capfd.readouterr()

    second = hal.Servo(3)
    err = capfd.readouterr().err
    assert err.count("[warning] [modules/libkelm-hal/src/Servo] Servo port 3 is already in use!") == 1
    second.set_position(15.0)
    assert second.get_position() == 15.0

    del first
    gc.collect()
    third = hal.Servo(3)
    assert "already in use" not in capfd.readouterr().err
    del second, third


def test_registry_warning_follows_the_servo_file_threshold(capfd):
    foundation.set_file_level("Servo", foundation.Level.error)
    held = hal.Servo(0)
    sharing = hal.Servo(0)
    assert "already in use" not in capfd.readouterr().err
    del held, sharing


def test_servo_and_motor_on_one_port_do_not_conflict(capfd):
    servo = hal.Servo(1)
    motor = hal.Motor(1)
    assert "already in use" not in capfd.readouterr().err
    del servo, motor
