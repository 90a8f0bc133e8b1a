"""TurnMotion, ArcMotion, DiagonalMotion and SplineMotion through Python: configurations, telemetry,
errors and warnings, and runs on the simulator."""
import math

import pytest

import corvane.foundation as foundation
import corvane.motion as motion
import corvane.odometry as odometry
import corvane.sim as sim
from motion_support import (DT, ScriptedOdometry, attach_open_floor, configured, make_drive, run_on_table,
                            settle, usable_tuning)

START_CM = (100.0, 100.0)


# One moving configuration of each motion.
SHAPES = {
    "turn": (motion.TurnMotion, lambda: configured(motion.TurnConfig, target_angle_rad=1.0)),
    "arc": (motion.ArcMotion, lambda: configured(motion.ArcMotionConfig, radius_m=0.3, arc_angle_rad=1.0)),
    "diagonal": (motion.DiagonalMotion, lambda: configured(motion.DiagonalMotionConfig, angle_rad=0.5,
                                                           distance_m=0.4)),
    "spline": (motion.SplineMotion, lambda: configured(motion.SplineMotionConfig, waypoints_m=[(0.4, 0.1)])),
}


def make_shape(name, source=None, tuning=None, config=None):
    cls, default_config = SHAPES[name]
    return cls(make_drive(), source or ScriptedOdometry(), tuning or usable_tuning(), config or default_config())


# ---- Configurations ----

@pytest.mark.parametrize("cls, defaults, changed", [
    (motion.TurnConfig, {"target_angle_rad": 0.0, "speed_scale": 1.0, "kS": 0.0},
     {"target_angle_rad": -2.5, "speed_scale": 0.5, "kS": 0.2}),
    (motion.ArcMotionConfig, {"radius_m": 0.0, "arc_angle_rad": 0.0, "speed_scale": 1.0, "lateral": False},
     {"radius_m": 0.3, "arc_angle_rad": -1.0, "speed_scale": 0.25, "lateral": True}),
    (motion.DiagonalMotionConfig, {"angle_rad": 0.0, "distance_m": 0.0, "speed_scale": 1.0, "target_heading_rad": 0.0},
     {"angle_rad": 0.7, "distance_m": -0.4, "speed_scale": 0.5, "target_heading_rad": 1.5}),
    (motion.SplineMotionConfig, {"waypoints_m": [], "headings_rad": [], "speed_scale": 1.0, "final_heading_rad": None},
     {"waypoints_m": [(0.5, 0.25)], "headings_rad": [1.0], "speed_scale": 0.5, "final_heading_rad": -1.0}),
])
def test_configuration_defaults_and_read_write_fields(cls, defaults, changed):
    config = cls()
    assert {name: getattr(config, name) for name in defaults} == defaults
    for name, value in changed.items():
        setattr(config, name, value)
    assert {name: getattr(config, name) for name in changed} == changed
    with pytest.raises(TypeError):
        cls(1.0)


def test_spline_waypoints_cross_as_new_lists_of_float_tuples():
    config = motion.SplineMotionConfig()
    config.waypoints_m = ([1, 2], (0.5, -0.25))
    waypoints = config.waypoints_m
    assert waypoints == [(1.0, 2.0), (0.5, -0.25)]
    assert all(isinstance(value, float) for waypoint in waypoints for value in waypoint)
    waypoints.append((9.0, 9.0))
    assert config.waypoints_m == [(1.0, 2.0), (0.5, -0.25)]
    config.headings_rad = (1, -0.5)
    config.headings_rad.append(3.0)
    assert config.headings_rad == [1.0, -0.5]
    config.final_heading_rad = 2
    config.final_heading_rad = None
    assert config.final_heading_rad is None


def test_a_motion_keeps_the_configuration_it_was_built_with():
    config = configured(motion.SplineMotionConfig, waypoints_m=[(0.3, 0.4)])
    spline = make_shape("spline", config=config)
    config.waypoints_m = [(3.0, 4.0)]
    config.headings_rad = [1.0, 2.0]  # would be refused, were it the motion's
    spline.update(DT)
    assert spline.get_telemetry()[0].arc_target_m == pytest.approx(0.5)


@pytest.mark.parametrize("field, value", [
    ("waypoints_m", "ab"),
    ("waypoints_m", b"ab"),
    ("waypoints_m", [(1.0, 2.0, 3.0)]),
    ("waypoints_m", [(1.0,)]),
    ("waypoints_m", [("1", 2.0)]),
    ("waypoints_m", [1.0, 2.0]),
    ("waypoints_m", None),
    ("headings_rad", "1"),
    ("headings_rad", [None]),
    ("final_heading_rad", "1"),
])
def test_spline_configuration_refuses_malformed_values(field, value):
    config = configured(motion.SplineMotionConfig, waypoints_m=[(0.5, 0.0)], headings_rad=[0.5],
                        final_heading_rad=0.25)
    with pytest.raises(TypeError):
        setattr(config, field, value)
    assert (config.waypoints_m, config.headings_rad, config.final_heading_rad) == ([(0.5, 0.0)], [0.5], 0.25)


# ---- Telemetry ----

STRAIGHT_PATH_FIELDS = ["time_s", "dt", "target_m", "position_m", "predicted_m", "cross_track_m", "distance_error_m",
                        "actual_error_m", "yaw_error_rad", "filtered_velocity_mps", "cmd_vx_mps", "cmd_vy_mps",
                        "cmd_wz_radps", "pid_primary_raw", "pid_cross_raw", "pid_heading_raw", "setpoint_position_m",
                        "setpoint_velocity_mps", "heading_rad", "speed_scale", "heading_scale", "saturated"]


@pytest.mark.parametrize("cls, fields", [
    (motion.DiagonalMotionTelemetry, STRAIGHT_PATH_FIELDS),
    (motion.ArcMotionTelemetry, ["time_s", "dt", "target_angle_rad", "heading_rad", "heading_error_rad",
                                 "arc_position_m", "arc_target_m", "filtered_velocity_radps", "cmd_vx_mps",
                                 "cmd_vy_mps", "cmd_wz_radps", "pid_raw", "setpoint_position_rad",
                                 "setpoint_velocity_radps", "saturated"]),
    (motion.SplineMotionTelemetry, ["time_s", "dt", "arc_length_m", "arc_target_m", "cross_track_m", "heading_rad",
                                    "target_heading_rad", "heading_error_rad", "filtered_velocity_mps", "cmd_vx_mps",
                                    "cmd_vy_mps", "cmd_wz_radps", "setpoint_position_m", "setpoint_velocity_mps",
                                    "saturated"]),
])
def test_telemetry_fields_in_order(cls, fields):
    assert [name for name in vars(cls) if not name.startswith("_")] == fields


@pytest.mark.parametrize("name", ["arc", "diagonal", "spline"])
def test_telemetry_records_are_independent_read_only_copies(name):
    shape = make_shape(name)
    shape.update(DT)
    first = shape.get_telemetry()
    shape.update(DT)
    second = shape.get_telemetry()
    assert len(first) == 1 and len(second) == 2
    assert first[0] is not second[0]
    assert first[0].time_s == second[0].time_s == pytest.approx(DT)
    assert isinstance(first[0].saturated, bool)
    with pytest.raises(AttributeError):
        first[0].time_s = 1.0


def test_method_docstrings():
    for cls, noun in ((motion.TurnMotion, "turn"), (motion.ArcMotion, "arc")):
        assert cls.start_warm.__doc__.endswith(f"Begin {noun} from current state without resetting odometry.\n")
        assert cls.get_filtered_velocity.__doc__.endswith("Current filtered angular velocity (rad/s).\n")
        assert cls.set_suppress_hard_stop.__doc__.endswith("When true, complete() will not call hardStop().\n")
    assert motion.TurnMotion.has_reached_angle.__doc__.endswith(
        "Check if target angle is reached (ignores velocity settling).\n")
    assert motion.ArcMotion.has_reached_angle.__doc__.endswith(
        "Check if target arc angle is reached (ignores velocity settling).\n")


# ---- Invalid time steps and refused configurations ----

@pytest.mark.parametrize("name, start_calls, warning", [
    ("turn", ["get_heading"], None),
    ("arc", ["get_yaw"], None),
    ("diagonal", ["get_pose"], "[modules/libkelm-motion/src/diagonal_motion] "
                               "DiagonalMotion::update called with invalid dt={}s (must be > 0)"),
    ("spline", ["get_pose", "get_yaw"], "[modules/libkelm-motion/src/spline_motion] "
                                        "SplineMotion::update called with invalid dt={}s"),
])
@pytest.mark.parametrize("dt, shown", [(0.0, "0.000000"), (-0.25, "-0.250000"), (math.nan, "nan")])
def test_invalid_time_step_only_starts_and_warns_or_stays_silent(capfd, name, start_calls, warning, dt, shown):
    source = ScriptedOdometry()
    shape = make_shape(name, source)
    capfd.readouterr()
    shape.update(dt)
    assert source.calls == start_calls
    log = capfd.readouterr().err
    if warning is None:
        assert log == ""
    else:
        assert warning.format(shown) in log
    assert not shape.is_finished()


@pytest.mark.parametrize("name, fields, message", [
    ("turn", {"target_angle_rad": math.inf}, "TurnMotion: target_angle_rad must be finite"),
    ("arc", {"radius_m": math.nan}, "ArcMotion: radius_m must be finite"),
    ("diagonal", {"distance_m": math.nan}, "DiagonalMotion: distance_m must be finite"),
    ("spline", {"waypoints_m": []}, "CatmullRomSpline requires at least 2 waypoints"),
    ("spline", {"headings_rad": [0.5, 1.0]},
     "SplineMotion: headings_rad must hold one heading per waypoint: 2 given for 1 waypoints"),
    ("spline", {"waypoints_m": [(0.5, math.nan)]}, "SplineMotion: waypoints_m must be finite"),
])
def test_a_configuration_that_is_not_usable_is_refused_on_every_update(name, fields, message):
    config = SHAPES[name][1]()
    for field, value in fields.items():
        setattr(config, field, value)
    source = ScriptedOdometry()
    shape = make_shape(name, source, config=config)
    for _ in range(2):
        with pytest.raises(ValueError, match=f"^{message}$"):
            shape.update(DT)
    assert source.calls == []
    assert not shape.is_finished()


@pytest.mark.parametrize("name", ["arc", "diagonal", "spline"])
@pytest.mark.parametrize("scale, clamped", [(math.inf, 1.0), (-math.inf, 0.01)])
def test_an_infinite_speed_scale_is_clamped_like_any_other(name, scale, clamped):
    commands = []
    for value in (scale, clamped):
        config = SHAPES[name][1]()
        config.speed_scale = value
        shape = make_shape(name, config=config)
        for _ in range(3):
            shape.update(DT)
        commands.append([(r.cmd_vx_mps, r.cmd_vy_mps, r.cmd_wz_radps) for r in shape.get_telemetry()])
    assert len(commands[0]) == 3
    assert commands[0] == commands[1]


@pytest.mark.parametrize("name", SHAPES)
def test_a_speed_scale_that_is_not_a_number_is_refused_by_the_profile_once_started(name):
    config = SHAPES[name][1]()
    config.speed_scale = math.nan
    shape = make_shape(name, config=config)
    shape.start()
    with pytest.raises(ValueError, match="^TrapezoidalProfile: max_velocity must be positive$"):
        shape.update(DT)


@pytest.mark.parametrize("name", ["arc", "diagonal", "spline"])
def test_a_cycle_whose_odometry_update_raised_still_counts_its_time(name):
    class Failing(ScriptedOdometry):
        armed = False

        def update(self, dt):
            if self.armed:
                raise RuntimeError("odometry lost")

    source = Failing()
    shape = make_shape(name, source)
    shape.start()
    source.armed = True
    with pytest.raises(RuntimeError, match="odometry lost"):
        shape.update(DT)
    source.armed = False
    shape.update(DT)
    assert [record.time_s for record in shape.get_telemetry()] == [pytest.approx(2 * DT)]


@pytest.mark.parametrize("name", SHAPES)
def test_unusable_limits_raise_value_error(name):
    shape = make_shape(name, tuning=motion.UnifiedMotionPidConfig())
    with pytest.raises(ValueError, match="^TrapezoidalProfile: max_velocity must be positive$"):
        shape.update(DT)


def test_cross_track_warning_follows_the_spline_motion_filter_key(capfd):
    source = ScriptedOdometry()
    spline = make_shape("spline", source)
    spline.start()
    source.place(0.0, 0.3, 0.0)
    foundation.set_file_level("spline_motion", foundation.Level.error)
    spline.update(DT)
    foundation.clear_file_level("spline_motion")
    spline.update(DT)
    assert "cross-track" not in capfd.readouterr().err  # one warning a run, even when it was filtered

    source = ScriptedOdometry()
    other = make_shape("spline", source)
    other.start()
    source.place(0.0, -0.3, 0.0)
    other.update(DT)
    other.update(DT)
    log = capfd.readouterr().err
    assert log.count("cross-track") == 1
    # 0.3 m to the right of the start, where the path heads atan(0.1 / 0.4) to the left: 0.3 × cos of that.
    assert ("[modules/libkelm-motion/src/spline_motion] SplineMotion: cross-track error -0.291 m exceeds threshold "
            "at s=0.000/0.412 m") in log


# ---- On the simulator ----

@pytest.fixture
def floor():
    """The robot at (100 cm, 100 cm) on a map without walls, facing +x; motor commands are not logged."""
    foundation.set_file_level("Motor", foundation.Level.warn)

    def place(heading=0.0):
        attach_open_floor(sim.Pose2D(*START_CM, heading))

    place()
    return place


def pose_m():
    pose = sim.mock.pose()
    return (pose.x - START_CM[0]) / 100, (pose.y - START_CM[1]) / 100, pose.theta


@pytest.mark.parametrize("start_heading, angle", [(0.0, math.pi / 2), (0.0, -math.pi / 2), (2.8, 1.0),
                                                  (0.0, 2 * math.pi)])
def test_turns_in_place_by_the_angle(floor, start_heading, angle):
    floor(start_heading)
    config = configured(motion.TurnConfig, target_angle_rad=angle, kS=0.5)  # kS overcomes the wheels' deadband
    turn = motion.TurnMotion(make_drive(), odometry.BridgeOdometry(), usable_tuning(), config)
    assert run_on_table(turn) < 1000
    settle(turn)
    x, y, heading = pose_m()
    assert math.remainder(heading - start_heading - angle, 2 * math.pi) == pytest.approx(0.0, abs=0.02)
    assert (x, y) == (pytest.approx(0.0, abs=1e-3), pytest.approx(0.0, abs=1e-3))


@pytest.mark.parametrize("angle", [math.pi / 2, -math.pi / 2])
def test_drives_a_quarter_arc(floor, angle):
    config = configured(motion.ArcMotionConfig, radius_m=0.3, arc_angle_rad=angle)
    arc = motion.ArcMotion(make_drive(), odometry.BridgeOdometry(), usable_tuning(), config)
    assert run_on_table(arc) < 1000
    settle(arc)
    x, y, heading = pose_m()
    side = math.copysign(1.0, angle)
    assert (x, y, heading) == (pytest.approx(0.3, abs=0.05), pytest.approx(side * 0.3, abs=0.05),
                               pytest.approx(angle, abs=0.05))
    assert min(record.cmd_vx_mps for record in arc.get_telemetry()) >= 0.0


@pytest.mark.parametrize("angle, distance_m, moved_m", [(0.0, 0.3, 0.3), (math.pi, 0.3, -0.3), (0.0, -0.2, -0.2)])
def test_drives_diagonally_along_the_axis_a_differential_drive_has(floor, angle, distance_m, moved_m):
    config = configured(motion.DiagonalMotionConfig, angle_rad=angle, distance_m=distance_m)
    diagonal = motion.DiagonalMotion(make_drive(), odometry.BridgeOdometry(), usable_tuning(), config)
    assert run_on_table(diagonal) < 1000
    settle(diagonal)
    x, y, heading = pose_m()
    assert (x, y, heading) == (pytest.approx(moved_m, abs=0.02), pytest.approx(0.0, abs=0.01),
                               pytest.approx(0.0, abs=0.01))


@pytest.mark.parametrize("side", [1.0, -1.0])
def test_follows_a_spline_that_curves_left_or_right(floor, side):
    waypoints = [(0.3, side * 0.05), (0.6, side * 0.2), (0.8, side * 0.45)]
    tuning = usable_tuning()
    tuning.heading.kp = 8.0  # a differential drive follows the path by its heading alone
    config = configured(motion.SplineMotionConfig, waypoints_m=waypoints)
    spline = motion.SplineMotion(make_drive(), odometry.BridgeOdometry(), tuning, config)
    assert run_on_table(spline) < 1000
    records = spline.get_telemetry()
    assert max(abs(record.cross_track_m) for record in records) < 0.03
    assert records[-1].arc_length_m == pytest.approx(records[-1].arc_target_m, abs=0.02)
    x, y, _ = pose_m()
    assert math.dist((x, y), waypoints[-1]) < 0.03


# A repeated waypoint gives the path a segment of length zero, and a short segment packs its share of
# the arc-length table into a sliver of the path; the robot must still be found on the path, so that
# the motion stops at the end instead of driving past it or stopping short.
@pytest.mark.parametrize("waypoints", [
    [(0.0, 0.0), (0.5, 0.0)],  # the start point listed first
    [(0.2, 0.0), (0.2, 0.0), (0.5, 0.0)],
    [(0.5, 0.0), (0.5, 0.0)],
    [(0.02, 0.0), (1.02, 0.0)],
], ids=["start repeated", "waypoint repeated", "end repeated", "2 cm then 1 m"])
def test_a_spline_with_repeated_waypoints_or_uneven_segments_ends_at_its_last_waypoint(floor, waypoints):
    tuning = usable_tuning()
    tuning.heading.kp = 8.0
    config = configured(motion.SplineMotionConfig, waypoints_m=waypoints)
    spline = motion.SplineMotion(make_drive(), odometry.BridgeOdometry(), tuning, config)
    assert run_on_table(spline) < 1000
    assert spline.is_finished()
    records = spline.get_telemetry()
    assert records[-1].arc_length_m == pytest.approx(records[-1].arc_target_m, abs=2 * tuning.distance_tolerance_m)
    settle(spline)
    x, y, _ = pose_m()
    assert math.dist((x, y), waypoints[-1]) <= tuning.distance_tolerance_m
