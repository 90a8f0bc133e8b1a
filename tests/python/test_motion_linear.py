"""LinearMotion through Python: life cycle, telemetry, odometry sources, and runs on the simulated table."""
import math
import pathlib

import pytest

import corvane.foundation as foundation
import corvane.motion as motion
import corvane.odometry as odometry
import corvane.sim as sim
from motion_support import (DT, ScriptedOdometry, SimulatorOdometry, attach_example_table, linear_config,
                            make_drive, run_on_table, settle, usable_tuning)

ROOT = pathlib.Path(__file__).resolve().parents[2]
REST_TOLERANCE_M = 0.02


def linear_motion(distance_m, source=None, tuning=None, **fields):
    return motion.LinearMotion(make_drive(), source or ScriptedOdometry(), tuning or usable_tuning(),
                               linear_config(distance_m, **fields))


# ---- Life cycle ----

def test_first_update_starts_and_runs_a_full_cycle():
    source = ScriptedOdometry()
    linear = linear_motion(0.5, source)
    linear.update(DT)
    assert source.calls == ["get_pose", "update", "get_pose", "get_heading"]
    assert len(linear.get_telemetry()) == 1


@pytest.mark.parametrize("dt, shown", [(0.0, "0.000000"), (-0.25, "-0.250000"), (math.nan, "nan")])
def test_invalid_time_step_only_starts_and_warns(capfd, dt, shown):
    source = ScriptedOdometry()
    linear = linear_motion(0.5, source)
    linear.update(dt)
    assert source.calls == ["get_pose"]
    assert linear.get_telemetry() == []
    assert not linear.is_finished()
    log = capfd.readouterr().err
    assert f"LinearMotion::update called with invalid dt={shown}s (must be > 0)" in log
    assert "modules/libkelm-motion/src/linear_motion" in log


def test_unusable_limits_raise_value_error_in_every_cycle():
    linear = linear_motion(0.5, tuning=motion.UnifiedMotionPidConfig())
    for _ in range(2):
        with pytest.raises(ValueError, match="^TrapezoidalProfile: max_velocity must be positive$"):
            linear.update(DT)
    assert not linear.is_finished()


@pytest.mark.parametrize("field, value", [("distance_m", math.nan), ("target_heading_rad", -math.inf)])
def test_a_configuration_that_is_not_finite_is_refused_when_starting(field, value):
    source = ScriptedOdometry()
    config = linear_config(0.5)
    setattr(config, field, value)
    linear = motion.LinearMotion(make_drive(), source, usable_tuning(), config)
    with pytest.raises(ValueError, match=f"^LinearMotion: {field} must be finite$"):
        linear.update(DT)
    assert source.calls == []
    with pytest.raises(ValueError, match="^LinearMotion: omega must be finite$"):
        linear.set_omega_override(math.nan)


@pytest.mark.parametrize("speed_scale, vx", [(math.inf, 0.3), (-math.inf, 0.003)])
def test_an_infinite_speed_scale_is_clamped_like_any_other(speed_scale, vx):
    tuning = usable_tuning(distance=foundation.PidConfig(kp=1e5))  # every command at the limit
    linear = linear_motion(0.5, tuning=tuning, speed_scale=speed_scale)
    linear.update(DT)
    assert linear.get_telemetry()[0].cmd_vx_mps == pytest.approx(vx)


class SourceFault(Exception):
    pass


# A cycle counts its time before it reads the source; a start that failed did not start the motion.
@pytest.mark.parametrize("failing, cycles_counted", [("update", 2), ("get_pose", 1), ("get_heading", 2)])
def test_an_exception_of_a_python_source_reaches_the_caller_and_the_motion_goes_on(failing, cycles_counted):
    fault = SourceFault("odometry lost")

    class Failing(ScriptedOdometry):
        armed = True

    def fail(self, *args):
        if self.armed:
            raise fault
        return getattr(ScriptedOdometry, failing)(self, *args)

    setattr(Failing, failing, fail)
    source = Failing()
    linear = linear_motion(0.5, source)
    with pytest.raises(SourceFault) as raised:
        linear.update(DT)
    assert raised.value is fault
    assert linear.get_telemetry() == []

    source.armed = False
    linear.update(DT)
    assert [record.time_s for record in linear.get_telemetry()] == [pytest.approx(cycles_counted * DT)]


# ---- Python face ----

def test_telemetry_records_are_independent_read_only_copies():
    linear = linear_motion(0.5)
    linear.update(DT)
    first = linear.get_telemetry()
    linear.update(DT)
    second = linear.get_telemetry()
    assert len(first) == 1 and len(second) == 2
    assert first[0] is not second[0]
    assert (first[0].time_s, second[0].time_s) == (pytest.approx(DT), pytest.approx(DT))
    assert isinstance(first[0].saturated, bool)
    with pytest.raises(AttributeError):
        first[0].time_s = 1.0


def test_tolerance_is_read_live_while_limits_are_copied():
    tuning = usable_tuning()
    linear = linear_motion(0.5, tuning=tuning)
    tuning.linear.max_velocity = 0.0  # too late to matter: the motion copied its limits
    linear.update(DT)
    assert not linear.is_finished()
    tuning.distance_tolerance_m = 1.0
    linear.update(DT)
    assert linear.is_finished()


def test_saturation_of_the_drivetrain_derates_with_the_settings_of_the_moment():
    # The heading correction alone (kp 2 × 0.05 rad) asks 0.25 rad/s of the wheels: every command
    # saturates, and the heading error of 0.05 rad makes every cycle derate.
    tuning = usable_tuning()
    linear = motion.LinearMotion(make_drive(max_wheel_speed=0.1), ScriptedOdometry(heading=0.05), tuning,
                                 linear_config(0.5))
    for _ in range(3):
        linear.update(DT)
    tuning.saturation_derating_factor = 0.5
    for _ in range(2):
        linear.update(DT)
    records = linear.get_telemetry()
    assert all(record.saturated for record in records)
    assert [record.speed_scale for record in records] == pytest.approx([1.0, 0.9, 0.81, 0.729, 0.3645])
    assert [record.cmd_vx_mps for record in records] == pytest.approx(
        [min(record.pid_primary_raw, 0.3) * record.speed_scale for record in records])


def test_omega_override_reaches_wz_unscaled_until_cleared():
    source = ScriptedOdometry(heading=0.2)
    linear = linear_motion(0.5, source)
    linear.set_omega_override(0.4)
    linear.update(DT)
    linear.update(DT)
    assert [(r.cmd_wz_radps, r.pid_heading_raw) for r in linear.get_telemetry()] == [(0.4, 0.4)] * 2
    linear.clear_omega_override()
    linear.update(DT)
    assert linear.get_telemetry()[-1].cmd_wz_radps == pytest.approx(2.0 * -0.2)  # heading kp × error


def test_start_warm_reopens_a_finished_motion():
    linear = linear_motion(0.0)
    linear.update(DT)
    assert linear.is_finished() and linear.has_reached_distance()
    linear.start_warm(position_offset_m=0.0, initial_velocity_mps=0.3)
    assert not linear.is_finished()
    assert linear.get_filtered_velocity() == 0.3


def test_lateral_motion_on_a_differential_drive_commands_vy_anyway():
    drive = make_drive()
    assert not drive.supports_lateral_motion()
    linear = motion.LinearMotion(drive, ScriptedOdometry(), usable_tuning(),
                                 linear_config(0.5, axis=motion.LinearAxis.Lateral))
    linear.update(DT)
    record = linear.get_telemetry()[0]
    assert record.cmd_vx_mps == 0.0
    assert record.cmd_vy_mps > 0.0


@pytest.mark.parametrize("method, signature, doc", [
    ("start", "start(self: corvane.motion.LinearMotion) -> None", None),
    ("start_warm", "start_warm(self: corvane.motion.LinearMotion, position_offset_m: float, "
                   "initial_velocity_mps: float) -> None", "Begin motion from current state without resetting odometry."),
    ("update", "update(self: corvane.motion.LinearMotion, dt: float) -> None", None),
    ("is_finished", "is_finished(self: corvane.motion.LinearMotion) -> bool", None),
    ("has_reached_distance", "has_reached_distance(self: corvane.motion.LinearMotion) -> bool",
     "Check if target distance is reached (ignores velocity settling)."),
    ("set_suppress_hard_stop", "set_suppress_hard_stop(self: corvane.motion.LinearMotion, suppress: bool) -> None",
     "When true, complete() will not call hardStop()."),
    ("get_filtered_velocity", "get_filtered_velocity(self: corvane.motion.LinearMotion) -> float",
     "Current filtered velocity along the primary axis (m/s)."),
    ("set_omega_override", "set_omega_override(self: corvane.motion.LinearMotion, omega: float) -> None",
     "Override heading PID with external omega. Set each cycle before update()."),
    ("clear_omega_override", "clear_omega_override(self: corvane.motion.LinearMotion) -> None",
     "Restore internal heading PID control."),
    ("get_telemetry",
     "get_telemetry(self: corvane.motion.LinearMotion) -> list[corvane.motion.LinearMotionTelemetry]", None),
])
def test_method_signatures_and_docstrings(method, signature, doc):
    expected = signature + "\n" + (f"\n{doc}\n" if doc else "")
    assert getattr(motion.LinearMotion, method).__doc__ == expected


# ---- On the simulated table ----

@pytest.fixture
def table():
    """The robot in open space on the example table, facing +x."""
    attach_example_table(ROOT, sim.Pose2D(60.0, 60.0, 0.0))
    foundation.set_file_level("Motor", foundation.Level.warn)


@pytest.mark.parametrize("distance_m", [0.5, -0.4])
def test_drives_the_distance_with_the_ready_odometry_source(table, distance_m):
    start = sim.mock.pose()
    linear = linear_motion(distance_m, odometry.BridgeOdometry())
    cycles = run_on_table(linear)
    assert linear.is_finished(), cycles
    assert abs(linear.get_telemetry()[-1].distance_error_m) < 0.05
    settle(linear)
    rest = sim.mock.pose()
    assert (rest.x - start.x) / 100 == pytest.approx(distance_m, abs=REST_TOLERANCE_M)
    assert abs(rest.y - start.y) / 100 < REST_TOLERANCE_M
    assert max(abs(r.cmd_vx_mps) for r in linear.get_telemetry()) == pytest.approx(0.3)


def test_a_python_odometry_source_drives_a_motion(table):
    start = sim.mock.pose()
    linear = linear_motion(0.3, SimulatorOdometry())
    run_on_table(linear)
    assert linear.is_finished()
    settle(linear)
    assert (sim.mock.pose().x - start.x) / 100 == pytest.approx(0.3, abs=REST_TOLERANCE_M)
