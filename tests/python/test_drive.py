"""Module corvane.drive: the velocity controller, the motor adapter, the velocity-control
configuration and the chassis drive, down to a simulated robot."""

import gc
import math
import weakref

import pytest

import corvane.drive as drive
import corvane.foundation as foundation
import corvane.hal as hal
import corvane.map as cmap
import corvane.sim as sim
import corvane.tavrolo as tavrolo
from child_process import run_program
from drivetrain_support import (SETTLE_S, SIM_TRACK_M, SIM_WHEEL_RADIUS_M, doc_text, mock, motors,  # noqa: F401
                                robot, settled_bemf)

ChassisVelocity = foundation.ChassisVelocity
PidGains = foundation.PidGains
Feedforward = foundation.Feedforward
VelocityController = drive.VelocityController
ADAPTER_KEY = "modules/libkelm-drive/src/motor_adapter"
INF = math.inf


def velocity(v):
    return (v.vx, v.vy, v.wz)


def gains_of(obj):
    return (obj.kp, obj.ki, obj.kd)


def ff_of(obj):
    return (obj.kS, obj.kV, obj.kA)


# ---- Module entry ----

def test_module_imports_nothing_and_registers_its_classes_in_order():
    returncode, stdout, stderr = run_program("""
        import sys
        import corvane.drive as drive
        print(drive.__doc__)
        print([name for name in vars(drive) if not name.startswith("_")])
        print(sorted(name for name in sys.modules if name.startswith("corvane.")))
    """)
    assert returncode == 0, stderr
    assert stdout.splitlines() == [
        "Python bindings for libkelm-drive",
        "['VelocityController', 'MotorAdapter', 'AxisVelocityControlConfig', 'ChassisVelocityControlConfig', "
        "'Drive']",
        "['corvane.drive']",
    ]


# ---- VelocityController ----

def integral_of(controller):
    """The controller's integral, read through a pure integral gain on a step that integrates nothing;
    the controller is spent afterwards."""
    controller.set_gains(PidGains(0.0, 1.0, 0.0))
    controller.set_ff(Feedforward(0.0, 0.0, 0.0))
    return controller.compute(0.0, 0.0, 0.0, 0.0, INF)[0]


@pytest.mark.parametrize("gains, ff, args, expected", [
    ((1, 0, 0), (0, 0, 0), (1, 0, 0, 0.1, 10), (1.0, False)),
    ((1, 0, 0), (0, 0, 0), (1, 0, 0, 0.1, 0.5), (0.5, True)),
    ((1, 0, 0), (0, 0, 0), (1, 0, 0, 0.1, -0.5), (0.5, True)),
    ((1, 0, 0), (0, 0, 0), (-1, 0, 0, 0.1, -0.5), (-0.5, True)),
    ((0, 0, 0), (0.1, 2, 0), (-1, 0, 0, 0.1, 10), (-2.1, False)),
    ((0, 0, 0), (0.1, 2, 0), (1, 0, 0, 0.1, 10), (2.1, False)),
    ((0, 0, 0), (0.1, 2, 0), (0, 0, 0, 0.1, 10), (0.0, False)),
    ((0, 0, 0), (0, 0, 0.5), (0, 4, 0, 0.1, 10), (2.0, False)),
    ((1, 0, 0), (0, 0, 0), (1, 0, 0, 0.1, 0), (0.0, True)),
    ((1, 0, 0), (0, 0, 0), (1e300, 0, 0, 0.1, INF), (1e300, False)),
], ids=["unclamped", "clamped", "negative-limit", "clamped-low", "static-friction-negative",
        "static-friction-positive", "no-static-at-zero", "acceleration", "zero-limit", "infinite-limit"])
def test_compute_worked_cases(gains, ff, args, expected):
    controller = VelocityController(PidGains(*gains), Feedforward(*ff))
    assert controller.compute(*args) == pytest.approx(expected)


def test_saturation_bleeds_the_integral_back_by_back_calculation():
    controller = VelocityController(PidGains(1, 1, 0), Feedforward(0, 10, 0))
    # u = 10 × 1 + 1 × (−0.5) = 9.5, clamped to 1; e × (u_sat − u) = (−0.5)(−8.5) > 0.
    assert controller.compute(1, 0, 1.5, 0.1, 1) == (1.0, True)
    assert integral_of(controller) == pytest.approx((-0.5 + 0.4 * -8.5) * 0.1)  # -0.39


def test_saturation_pushing_further_out_freezes_the_integral():
    controller = VelocityController(PidGains(1, 1, 0), Feedforward(0, 0, 0))
    assert controller.compute(2, 0, 0, 0.1, 1) == (1.0, True)  # e × (u_sat − u) = 2 × (−1) < 0
    assert integral_of(controller) == 0.0


def test_unsaturated_output_integrates_the_plain_error():
    controller = VelocityController(PidGains(1, 1, 0), Feedforward(0, 0, 0))
    controller.compute(2, 0, 0.5, 0.1, INF)
    controller.compute(2, 0, 1.0, 0.1, INF)
    assert integral_of(controller) == pytest.approx(1.5 * 0.1 + 1.0 * 0.1)


@pytest.mark.parametrize("ki, dt", [(1.0, 0.0), (1.0, -0.1), (1.0, math.nan), (0.0, 0.1), (-1.0, 0.1)])
def test_no_integration_without_positive_ki_and_dt(ki, dt):
    controller = VelocityController(PidGains(0, ki, 0), Feedforward(0, 0, 0))
    for limit in (INF, 0.1):  # unsaturated and saturated
        controller.compute(2, 0, 0, dt, limit)
    assert integral_of(controller) == 0.0


def test_derivative_acts_on_the_filtered_measurement():
    controller = VelocityController(PidGains(0, 0, 1), Feedforward(0, 0, 0))
    # Raw derivative 20, filtered 0.3 × 20 = 6; the reference does not enter it.
    assert controller.compute(5, 0, 2, 0.1, INF)[0] == pytest.approx(-6.0)
    assert controller.compute(-5, 0, 2, 0.1, INF)[0] == pytest.approx(-4.2)  # raw 0: 0.7 × 6
    # dt 0: the filter still steps, with a raw derivative of 0, and takes the measurement.
    assert controller.compute(0, 0, 9, 0.0, INF)[0] == pytest.approx(-4.2 * 0.7)
    assert controller.compute(0, 0, 9, 0.1, INF)[0] == pytest.approx(-4.2 * 0.7 * 0.7)


def test_reset_zeroes_the_state_and_keeps_the_gains():
    controller = VelocityController(PidGains(0, 1, 1), Feedforward(0, 0, 0))
    controller.compute(5, 0, 1, 0.1, INF)
    controller.compute(5, 0, 3, 0.1, INF)
    controller.reset()
    assert gains_of(controller.gains()) == (0, 1, 1)
    # Previous measurement 0 again: raw derivative 20, filtered 6; integral 0 before the step.
    assert controller.compute(2, 0, 2, 0.1, INF)[0] == pytest.approx(-6.0)


@pytest.mark.parametrize("bad", [math.nan, INF, -INF])
def test_non_finite_measurement_leaves_no_lasting_trace(bad):
    controller = VelocityController(PidGains(1, 1, 1), Feedforward(0, 1, 0))
    u, saturated = controller.compute(1, 0, bad, 0.1, INF)
    assert math.isnan(u) or math.isinf(u)
    controller.compute(1, 0, 0, 0.1, INF)
    u, saturated = controller.compute(1, 0, 0, 0.1, INF)
    assert math.isfinite(u) and not saturated


def test_nan_output_is_flagged_and_not_clamped_to_a_limit():
    controller = VelocityController(PidGains(math.nan, 0, 0), Feedforward(0, 0, 0))
    u, saturated = controller.compute(1, 0, 0, 0.1, 5)
    assert math.isnan(u) and saturated


@pytest.mark.parametrize("dt", [INF, 5e-324])
def test_extreme_time_steps_keep_the_integral_finite(dt):
    controller = VelocityController(PidGains(0, 1, 0), Feedforward(0, 0, 0))
    controller.compute(0, 0, 0, dt, INF)  # error 0 × ∞ is NaN
    controller.compute(1e300, 0, 0, dt, INF)
    controller.compute(1e300, 0, 0, dt, INF)
    assert math.isfinite(integral_of(controller))


def test_gains_and_ff_are_live_views_that_keep_the_controller_alive():
    controller = VelocityController(PidGains(0, 0, 0), Feedforward(0, 1, 0))
    gains, ff = controller.gains(), controller.ff()
    gains.kp = 2.0
    ff.kV = 3.0
    assert controller.compute(1, 0, 0, 0.1, INF)[0] == pytest.approx(5.0)
    controller.set_gains(PidGains(7, 8, 9))
    assert gains_of(gains) == (7, 8, 9)
    ref = weakref.ref(controller)
    del controller
    gc.collect()
    assert ref() is not None
    assert ff_of(ff) == (0, 3, 0)
    del gains, ff
    gc.collect()
    assert ref() is None


def test_constructor_and_setters_copy_their_arguments():
    given = PidGains(1, 0, 0)
    controller = VelocityController(given, Feedforward(0, 0, 0))
    given.kp = 50
    assert gains_of(controller.gains()) == (1, 0, 0)
    ff = Feedforward(0, 2, 0)
    controller.set_ff(ff)
    ff.kV = 60
    assert ff_of(controller.ff()) == (0, 2, 0)


@pytest.mark.parametrize("args", [(None, Feedforward()), (PidGains(), None), (Feedforward(), Feedforward())])
def test_controller_refuses_wrong_types(args):
    with pytest.raises(TypeError):
        VelocityController(*args)


# ---- MotorAdapter ----

def test_adapter_commands_its_motor_and_measures_it(robot, motors):
    left, _ = motors
    adapter = drive.MotorAdapter(left)
    adapter.set_velocity(10.0, 0.01)  # 11 ticks per 5 ms; the first update takes the baseline
    assert adapter.get_velocity() == 0.0
    assert settled_bemf(left) == [pytest.approx(11, abs=1)]
    for _ in range(20):
        adapter.update_encoder_velocity(0.01)
        mock.tick(0.01)
    assert adapter.get_velocity() == pytest.approx(11 * 200 * 2 * math.pi / 1440, rel=0.05)
    adapter.brake()
    assert settled_bemf(left) == [0]


def test_adapter_keeps_its_motor_alive():
    motor = hal.Motor(2)
    motor_ref = weakref.ref(motor)
    adapter = drive.MotorAdapter(motor)
    del motor
    gc.collect()
    assert motor_ref() is not None
    adapter.set_velocity(5.0, 0.01)
    del adapter
    gc.collect()
    assert motor_ref() is None


@pytest.mark.parametrize("bad", [hal.IMU, lambda: 2], ids=["imu", "port-number"])
def test_adapter_takes_only_a_motor(bad):
    with pytest.raises(TypeError):
        drive.MotorAdapter(bad())


def test_adapter_without_motor_warns_and_does_nothing(log):
    adapter = drive.MotorAdapter(None)
    assert log() == [f"[warning] [{ADAPTER_KEY}] MotorAdapter constructed with null motor pointer"]
    adapter.set_velocity(5.0, 0.01)
    adapter.update_encoder_velocity(0.01)
    adapter.brake()
    assert adapter.get_velocity() == 0.0
    assert log() == []


def test_adapter_logs_an_implausible_jump_on_the_motor_port(log, robot, motors):
    _, right = motors
    adapter = drive.MotorAdapter(right)
    adapter.update_encoder_velocity(0.01)
    right.set_speed(100)  # 30 rad/s: more than ten π radians in two seconds
    mock.tick(SETTLE_S)
    log()
    adapter.update_encoder_velocity(0.01)
    (line,) = [entry for entry in log() if ADAPTER_KEY in entry]
    assert line.startswith(f"[warning] [{ADAPTER_KEY}] MotorAdapter::updateEncoderVelocity port=1 detected "
                           "implausible delta ")
    assert line.endswith(" \u2013 reinitializing baseline")
    assert adapter.get_velocity() == 0.0


# ---- Velocity-control configuration ----

def test_default_axis_is_a_unit_feedforward_not_the_foundation_defaults():
    axis = drive.AxisVelocityControlConfig()
    assert (gains_of(axis.pid), ff_of(axis.ff)) == ((0, 0, 0), (0, 1, 0))
    chassis = drive.ChassisVelocityControlConfig()
    for name in ("vx", "vy", "wz"):
        assert (gains_of(getattr(chassis, name).pid), ff_of(getattr(chassis, name).ff)) == ((0, 0, 0), (0, 1, 0))


def test_axis_constructor_and_assignment_copy_their_values():
    pid, ff = PidGains(1, 2, 3), Feedforward(4, 5, 6)
    axis = drive.AxisVelocityControlConfig(pid, ff)
    pid.kp, ff.kS = 10, 40
    assert (gains_of(axis.pid), ff_of(axis.ff)) == ((1, 2, 3), (4, 5, 6))
    chassis = drive.ChassisVelocityControlConfig()
    chassis.wz = axis
    axis.pid.kp = 100
    assert chassis.wz.pid.kp == 1


def test_attributes_are_views_that_keep_their_record_alive():
    chassis = drive.ChassisVelocityControlConfig()
    chassis.vy.pid.ki = 0.5
    assert chassis.vy.pid.ki == 0.5
    pid = chassis.wz.pid
    ref = weakref.ref(chassis)
    del chassis
    gc.collect()
    assert ref() is not None
    pid.kd = 0.25
    assert ref().wz.pid.kd == 0.25
    del pid
    gc.collect()
    assert ref() is None


@pytest.mark.parametrize("bad", [None, (1.0, 1.0, 1.0)])
def test_config_attributes_refuse_wrong_types(bad):
    chassis = drive.ChassisVelocityControlConfig()
    with pytest.raises(TypeError):
        chassis.vx = bad
    with pytest.raises(TypeError):
        chassis.vx.pid = bad


# ---- Drive ----

@pytest.fixture
def model(motors):
    """A differential drivetrain with the geometry of the simulated robot."""
    return tavrolo.DifferentialKinematics(*motors, SIM_TRACK_M, SIM_WHEEL_RADIUS_M)


@pytest.fixture
def imu():
    return hal.IMU()


@pytest.fixture
def chassis(model, imu):
    return drive.Drive(model, drive.ChassisVelocityControlConfig(), imu)


def test_drive_method_order_and_docstrings():
    names = [name for name in vars(drive.Drive) if not name.startswith("_")]
    assert names == ["set_velocity", "update", "estimate_state", "wheel_count", "soft_stop", "hard_stop",
                     "set_velocity_control_config", "get_velocity_control_config", "reset_velocity_controllers",
                     "get_wheel_radius", "apply_power_command", "supports_lateral_motion", "get_motors"]
    docs = {name: doc_text(getattr(drive.Drive, name)) for name in names}
    assert {name: doc for name, doc in docs.items() if doc is not None} == {
        "get_velocity_control_config": "Get the current velocity control config (copy)",
        "get_wheel_radius": "Get the wheel radius from kinematics in meters",
        "apply_power_command": "Command motors at raw open-loop power using kinematics for direction",
        "supports_lateral_motion": "Query whether the drivetrain can strafe sideways (delegates to kinematics)",
        "get_motors": "Get all drive motors managed by the kinematics",
    }


def test_drive_without_kinematics_raises_value_error(imu):
    with pytest.raises(ValueError, match="^Kinematics pointer cannot be null$"):
        drive.Drive(None, drive.ChassisVelocityControlConfig(), imu)


@pytest.mark.parametrize("which", ["config-none", "imu-none", "kinematics-motor", "config-axis", "imu-motor"])
def test_drive_refuses_wrong_arguments_with_type_error(model, imu, motors, which):
    args = {"config-none": (model, None, imu),
            "imu-none": (model, drive.ChassisVelocityControlConfig(), None),
            "kinematics-motor": (motors[0], drive.ChassisVelocityControlConfig(), imu),
            "config-axis": (model, drive.AxisVelocityControlConfig(), imu),
            "imu-motor": (model, drive.ChassisVelocityControlConfig(), motors[0])}[which]
    with pytest.raises(TypeError):
        drive.Drive(*args)


def test_drive_queries_forward_to_the_model(chassis, motors):
    assert chassis.update(0.01) is None
    assert chassis.wheel_count() == 2
    assert chassis.get_wheel_radius() == SIM_WHEEL_RADIUS_M
    assert chassis.supports_lateral_motion() is False
    listed = chassis.get_motors()
    assert listed == list(motors) and listed[0] is motors[0] and listed is not chassis.get_motors()


def test_estimate_state_takes_wz_from_the_last_update_only(robot, chassis, model):
    chassis.apply_power_command(ChassisVelocity(0.0, 0.0, 1.0), 50)  # turning in place, about 6 rad/s
    mock.tick(SETTLE_S)
    assert chassis.estimate_state().wz == 0.0  # no update yet, whatever the IMU would say
    chassis.update(0.01)
    yaw_rate = chassis.estimate_state().wz
    assert yaw_rate == pytest.approx(mock.yaw_rate(), abs=0.1) and yaw_rate > 5.0
    mock.tick(SETTLE_S)  # the update commanded a zero target: the robot stops
    estimate = chassis.estimate_state()
    assert estimate.wz == yaw_rate  # the IMU is not read again
    assert (estimate.vx, estimate.vy) == velocity(model.estimate_state())[:2]


def test_power_command_reaches_the_wheels_without_touching_the_target(robot, chassis, motors):
    chassis.set_velocity(ChassisVelocity(0.2, 0.0, 0.0))
    chassis.apply_power_command(ChassisVelocity(-1.0, 0.0, 0.0), 50)
    assert settled_bemf(*motors) == [pytest.approx(-17, abs=1)] * 2
    chassis.update(0.01)
    assert all(bemf > 0 for bemf in settled_bemf(*motors))


def test_power_out_of_range_raises_through_the_drive_before_any_wheel_moves(robot, chassis, motors):
    with pytest.raises(IndexError, match="^speed -100 - 100$"):
        chassis.apply_power_command(ChassisVelocity(1.0, 0.0, 1.0), 120)
    assert settled_bemf(*motors) == [0, 0]


def tuned(chassis, gains):
    """Gives the vx and wz loops the PID `gains` (plus the unit feedforward)."""
    config = drive.ChassisVelocityControlConfig()
    config.vx.pid = config.wz.pid = PidGains(*gains)
    chassis.set_velocity_control_config(config)


def drive_for(chassis, seconds, dt=0.01):
    for _ in range(round(seconds / dt)):
        chassis.update(dt)
        mock.tick(dt)


@pytest.mark.parametrize("target", [(math.nan, 0.0, 0.0), (0.2, 0.0, math.nan)], ids=["nan-vx", "nan-wz"])
def test_nan_target_stops_the_wheels_and_leaves_the_loop_working_afterwards(robot, chassis, motors, target):
    tuned(chassis, (1.0, 1.0, 0.01))
    chassis.set_velocity(ChassisVelocity(*target))
    drive_for(chassis, 0.05)
    assert settled_bemf(*motors) == [0, 0]
    chassis.set_velocity(ChassisVelocity(0.2, 0.0, 0.0))  # the controllers keep their state
    drive_for(chassis, 1.0)
    assert chassis.estimate_state().vx == pytest.approx(0.2, abs=0.03)


def test_nan_gain_stops_the_wheels(robot, chassis, motors):
    tuned(chassis, (math.nan, 0.0, 0.0))
    chassis.set_velocity(ChassisVelocity(0.2, 0.0, 0.0))
    drive_for(chassis, 0.05)
    assert settled_bemf(*motors) == [0, 0]


def test_soft_stop_leaves_the_wheels_running_and_hard_stop_brakes_them(robot, chassis, motors):
    chassis.set_velocity(ChassisVelocity(0.2, 0.0, 0.0))
    chassis.update(0.01)
    chassis.soft_stop()
    assert all(bemf > 0 for bemf in settled_bemf(*motors))  # until the next update
    chassis.update(0.01)
    assert settled_bemf(*motors) == [0, 0]

    chassis.set_velocity(ChassisVelocity(0.2, 0.0, 0.0))
    chassis.update(0.01)
    chassis.hard_stop()
    assert settled_bemf(*motors) == [0, 0]
    chassis.update(0.01)  # the target is zero now
    assert settled_bemf(*motors) == [0, 0]


def test_velocity_control_config_is_copied_in_and_out(model, imu):
    config = drive.ChassisVelocityControlConfig()
    config.vx.pid.kp = 2.0
    chassis = drive.Drive(model, config, imu)
    config.vx.pid.kp = 3.0
    assert chassis.get_velocity_control_config().vx.pid.kp == 2.0
    copy = chassis.get_velocity_control_config()
    copy.wz.ff.kV = 9.0
    assert chassis.get_velocity_control_config().wz.ff.kV == 1.0
    chassis.set_velocity_control_config(copy)
    copy.wz.ff.kV = 11.0
    assert chassis.get_velocity_control_config().wz.ff.kV == 9.0


def test_drive_commands_the_wheels_through_the_loop(robot, chassis, motors, model):
    config = drive.ChassisVelocityControlConfig()
    config.vx.ff.kV = 2.0  # twice the target reaches the wheels
    chassis.set_velocity_control_config(config)
    chassis.set_velocity(ChassisVelocity(0.1, 0.0, 0.0))
    chassis.update(0.01)
    # 0.2 m/s over 0.03 m: 6.67 rad/s, 7.64 ticks per 5 ms.
    assert settled_bemf(*motors) == [pytest.approx(8, abs=1)] * 2


# ---- Lifetimes (in programs of their own: a wrong one ends in a double delete) ----

LIFETIME_SETUP = """
    import gc, weakref
    import corvane.drive as drive, corvane.foundation as foundation, corvane.hal as hal
    import corvane.tavrolo as tavrolo
    model = tavrolo.DifferentialKinematics(hal.Motor(0), hal.Motor(1), 0.15, 0.03)
    imu = hal.IMU()
    chassis = drive.Drive(model, drive.ChassisVelocityControlConfig(), imu)
    model_ref, imu_ref = weakref.ref(model), weakref.ref(imu)
    chassis.set_velocity(foundation.ChassisVelocity(0.2, 0.0, 0.0))
"""


def test_drive_keeps_its_model_and_imu_alive_and_releases_them_after_itself():
    returncode, stdout, stderr = run_program(LIFETIME_SETUP + """
    del model, imu
    gc.collect()
    chassis.update(0.01)
    print(model_ref() is not None, imu_ref() is not None, chassis.wheel_count())
    del chassis
    gc.collect()
    print(model_ref() is None, imu_ref() is None)
    """)
    assert (returncode, stdout, stderr.count("Traceback")) == (0, "True True 2\nTrue True\n", 0), stderr


def test_model_outlives_its_drive_and_is_destroyed_once_by_its_owner():
    returncode, stdout, stderr = run_program(LIFETIME_SETUP + """
    chassis.update(0.01)
    del chassis
    gc.collect()
    print(model.apply_command(foundation.ChassisVelocity(0.1, 0.0, 0.0), 0.01)[1], model.wheel_count(),
          [motor.port for motor in model.motors])
    del model
    gc.collect()
    print(model_ref() is None)
    hal.Motor(0), hal.Motor(1)  # the model released its motors: their ports are free again
    """)
    assert (returncode, stdout) == (0, "False 2 [0, 1]\nTrue\n"), stderr
    assert "already in use" not in stderr


# ---- End to end on the simulator ----

@pytest.mark.parametrize("heading, speed", [(0.0, 0.2), (0.0, -0.2), (math.pi / 2, 0.2)],
                         ids=["forward", "backward", "heading-pi/2"])
def test_drive_moves_the_robot_along_its_heading(chassis, heading, speed):
    mock.configure(sim.RobotConfig(), sim.SimMotorMap(), cmap.WorldMap(), sim.Pose2D(100, 100, heading))
    chassis.set_velocity(ChassisVelocity(speed, 0.0, 0.0))
    drive_for(chassis, 2.0)
    pose = mock.pose()
    travelled_cm = math.hypot(pose.x - 100, pose.y - 100)
    assert 0.6 * abs(speed) * 200 < travelled_cm < 1.2 * abs(speed) * 200
    direction = math.atan2(pose.y - 100, pose.x - 100)
    expected = heading if speed > 0 else heading + math.pi
    assert math.cos(direction - expected) > 0.99  # within about 8 degrees
    assert math.cos(pose.theta - heading) > 0.99


@pytest.mark.parametrize("wz", [1.0, -1.0])
def test_drive_turns_the_robot_the_commanded_way(robot, chassis, wz):
    chassis.set_velocity(ChassisVelocity(0.0, 0.0, wz))
    drive_for(chassis, 1.0)
    pose = mock.pose()
    assert pose.theta == pytest.approx(wz * 0.95, abs=0.15)  # less the wheels' spin-up
    assert math.hypot(pose.x, pose.y) < 1.0
