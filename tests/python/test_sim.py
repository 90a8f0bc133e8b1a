"""Module corvane.sim: its entry, the simulator value types and the standalone SimWorld."""

import gc
import math
import os
import struct
import subprocess
import sys
import textwrap
import weakref

import pytest

import corvane.map as cmap
import corvane.sim as sim


def f32(value):
    """The value rounded to single precision, as the native side stores it."""
    return struct.unpack("f", struct.pack("f", value))[0]


def public_names(namespace):
    return [name for name in vars(namespace) if not name.startswith("_")]


def doc_text(function):
    """The docstring after the signature line(s) that the binding layer puts in front."""
    return function.__doc__.split("\n\n", 1)[1].strip() if "\n\n" in function.__doc__ else None


def wall_map(width, height, walls):
    """A map with the given walls, given as (x0, y0, x1, y1) in map coordinates."""
    world_map = cmap.WorldMap()
    world_map.load_from_dict(width, height, [
        {"kind": "wall", "startX": x0, "startY": height - y0, "endX": x1, "endY": height - y1,
         "widthCm": 0}
        for x0, y0, x1, y1 in walls])
    return world_map


# ---- Module entry ----

def test_module_registers_its_names_in_order_with_its_docstring():
    assert sim.__doc__ == (
        "libkelm simulation bindings — pure 2D kinematic sim with walls, line sensors, and distance "
        "sensors. See scenes/README.md for the map file format.")
    assert public_names(sim) == [
        "Pose2D", "Vec2", "SensorMount", "RobotConfig", "DrivetrainKind", "SimMotorMap",
        "WorldMap", "MapSegment", "PtmapParseError", "SimWorld", "mock"]


@pytest.mark.parametrize("stand_in", [
    "None",  # corvane.map cannot be imported
    "types.SimpleNamespace(WorldMap=real.WorldMap, MapSegment=real.MapSegment)",
])
def test_loading_fails_without_a_complete_corvane_map(stand_in):
    code = textwrap.dedent(f"""
        import sys, types
        import corvane.map as real
        sys.modules["corvane.map"] = {stand_in}
        try:
            import corvane.sim
        except ImportError as error:
            print(error)
    """)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    result = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True,
                            timeout=60)
    assert result.stdout.strip() == "initialization failed", result.stderr


@pytest.mark.parametrize("name", ["WorldMap", "MapSegment", "PtmapParseError"])
def test_map_classes_are_the_very_objects_of_corvane_map(name):
    assert getattr(sim, name) is getattr(cmap, name)


def test_map_objects_made_by_corvane_map_are_accepted():
    world = sim.SimWorld()
    world.set_map(cmap.WorldMap())
    sim.mock.configure(sim.RobotConfig(), sim.SimMotorMap(), cmap.WorldMap())
    sim.mock.detach()


def test_mock_is_a_submodule_importable_by_its_dotted_name():
    import corvane.sim.mock as mock

    assert mock is sim.mock
    assert mock.__doc__ == (
        "Helpers for driving the process-wide MockPlatform singleton. Only present when the "
        "library is built with DRIVER_BUNDLE=mock.")


def test_classes_have_no_docstrings_of_their_own():
    for cls in (sim.Pose2D, sim.Vec2, sim.SensorMount, sim.RobotConfig, sim.SimMotorMap, sim.SimWorld):
        assert cls.__doc__ is None, cls
    assert sim.DrivetrainKind.__doc__.strip() == "Members:\n\n  DIFFERENTIAL\n\n  MECANUM"


# ---- Value types ----

@pytest.mark.parametrize("pose", [sim.Pose2D(), sim.Pose2D(0, 0), sim.Pose2D(x=0, y=0, theta=0)])
def test_pose_defaults_to_zero(pose):
    assert (pose.x, pose.y, pose.theta) == (0.0, 0.0, 0.0)


def test_pose_fields_are_floats_at_single_precision():
    pose = sim.Pose2D(1, 2)
    assert (pose.x, pose.y, pose.theta) == (1.0, 2.0, 0.0)
    assert isinstance(pose.x, float)
    pose.theta = 0.1
    assert pose.theta == f32(0.1) != 0.1
    with pytest.raises(TypeError):
        pose.x = "1"


def test_pose_degree_conversions_are_single_precision():
    half_turn = sim.Pose2D.from_degrees(0, 0, 180)
    assert half_turn.theta == 3.1415927410125732
    assert half_turn.theta_deg == 180.0
    assert sim.Pose2D(0, 0, 1.0).theta_deg == 57.2957763671875
    assert sim.Pose2D.from_degrees(x=1, y=2, theta_deg=90).x == 1.0
    with pytest.raises(AttributeError):
        half_turn.theta_deg = 10


@pytest.mark.parametrize("pose, text", [
    (sim.Pose2D(1.5, -2, 0.1), "Pose2D(x=1.500000, y=-2.000000, theta=0.100000)"),
    (sim.Pose2D(), "Pose2D(x=0.000000, y=0.000000, theta=0.000000)"),
    (sim.Pose2D(1e20, float("inf"), float("nan")),
     "Pose2D(x=100000002004087734272.000000, y=inf, theta=nan)"),
])
def test_pose_text(pose, text):
    assert repr(pose) == text


def test_pose_docstrings():
    assert sim.Pose2D.__init__.__doc__.rstrip().endswith(
        "Construct a pose. x,y in centimeters, theta in radians.")
    assert doc_text(sim.Pose2D.from_degrees) == "Convenience constructor taking theta in degrees."


def test_vec2():
    assert (sim.Vec2().x, sim.Vec2().y) == (0.0, 0.0)
    vec = sim.Vec2(x=1.5, y=0.1)
    assert (vec.x, vec.y) == (1.5, f32(0.1))


def test_sensor_mount_defaults_and_fields():
    mount = sim.SensorMount()
    assert (mount.name, mount.forward_cm, mount.strafe_cm, mount.analog_port, mount.clearance_cm) == (
        "", 0.0, 0.0, 0, 0.0)
    mount.name = "front"
    mount.analog_port = 255
    assert (mount.name, mount.analog_port) == ("front", 255)
    with pytest.raises(TypeError):
        sim.SensorMount(1)


def test_robot_config_defaults_at_float_precision():
    config = sim.RobotConfig()
    assert (config.width_cm, config.length_cm) == (18.0, 18.0)
    assert (config.rotation_center_forward_cm, config.rotation_center_strafe_cm) == (0.0, 0.0)
    assert config.drive_type == "differential"
    assert config.wheel_radius_m == f32(0.03)
    assert config.track_width_m == config.wheelbase_m == f32(0.15)
    assert config.line_sensors == [] and config.distance_sensors == []


@pytest.mark.parametrize("field", ["line_sensors", "distance_sensors"])
def test_robot_config_sensor_lists_are_copied_in_and_out(field):
    config = sim.RobotConfig()
    first, second = sim.SensorMount(), sim.SensorMount()
    first.name, second.name = "a", "b"
    setattr(config, field, (first, second))  # any sequence
    first.name = "changed after assignment"
    read = getattr(config, field)
    read.append(sim.SensorMount())
    read[0].name = "changed in the read list"
    again = getattr(config, field)
    assert [mount.name for mount in again] == ["a", "b"]
    with pytest.raises(TypeError):
        setattr(config, field, [first, "not a mount"])
    assert len(getattr(config, field)) == 2


def test_drivetrain_kind_members_stay_inside_the_enumeration():
    assert int(sim.DrivetrainKind.DIFFERENTIAL) == 0
    assert int(sim.DrivetrainKind.MECANUM) == 1
    assert not hasattr(sim, "DIFFERENTIAL") and not hasattr(sim, "MECANUM")


def test_sim_motor_map_defaults_and_field_order():
    motors = sim.SimMotorMap()
    assert motors.kind == sim.DrivetrainKind.DIFFERENTIAL
    assert (motors.left_port, motors.right_port) == (0, 1)
    assert (motors.fl_port, motors.fr_port, motors.bl_port, motors.br_port) == (0, 1, 2, 3)
    assert not any((motors.left_inverted, motors.right_inverted, motors.fl_inverted,
                    motors.fr_inverted, motors.bl_inverted, motors.br_inverted))
    assert motors.max_wheel_velocity_rad_s == 30.0
    assert motors.motor_time_constant_sec == f32(0.1)
    assert motors.ticks_to_rad == 0.004363323096185923
    assert (motors.viscous_drag_coeff, motors.coulomb_friction_rad_s2, motors.bemf_noise_stddev) == (
        0.0, 0.0, 0.0)
    assert not hasattr(motors, "velocity_units_per_second")
    assert public_names(sim.SimMotorMap) == [
        "kind", "left_port", "right_port", "left_inverted", "right_inverted", "fl_port", "fr_port",
        "bl_port", "br_port", "fl_inverted", "fr_inverted", "bl_inverted", "br_inverted",
        "max_wheel_velocity_rad_s", "motor_time_constant_sec", "ticks_to_rad", "viscous_drag_coeff",
        "coulomb_friction_rad_s2", "bemf_noise_stddev"]


@pytest.mark.parametrize("bad", [256, -1, 1.0, "1", None])
def test_unsigned_8_bit_fields_refuse_what_does_not_fit(bad):
    motors = sim.SimMotorMap()
    motors.left_port = 3
    with pytest.raises(TypeError):
        motors.left_port = bad
    assert motors.left_port == 3


# ---- SimWorld ----

def test_fresh_sim_world():
    world = sim.SimWorld()
    assert isinstance(world.pose, sim.Pose2D)
    assert (world.pose.x, world.pose.y, world.pose.theta) == (0.0, 0.0, 0.0)
    assert world.trace == []
    assert world.read_analog(0) is None
    assert (world.map.widthCm, world.map.heightCm, world.map.segments) == (0.0, 0.0, [])
    assert (world.yaw_rate_rad_s, world.wheel_omega_left, world.wheel_omega_right) == (0.0, 0.0, 0.0)


def test_sim_world_members_in_order():
    assert public_names(sim.SimWorld) == [
        "configure", "set_map", "map", "set_pose", "pose", "yaw_rate_rad_s", "set_motor_command",
        "tick", "attach_line_sensor", "attach_distance_sensor", "detach_sensor", "read_analog",
        "sensor_world_position", "is_sensor_on_black_line", "wheel_omega_left", "wheel_omega_right",
        "trace", "clear_trace"]


def test_full_power_drive_for_a_tenth_of_a_second():
    world = sim.SimWorld()
    world.set_pose(sim.Pose2D(10, 20, 0))
    world.set_motor_command(0, 100)
    world.set_motor_command(port=1, signed_percent=100)
    world.tick(0.1)
    assert world.pose.x - 10 == pytest.approx(5.69, abs=0.01)
    assert world.pose.y == 20.0
    assert world.wheel_omega_left == world.wheel_omega_right == pytest.approx(18.96, abs=0.01)
    assert len(world.trace) == 2


@pytest.mark.parametrize("port, percent", [(256, 50), (-1, 50), (1.0, 50), (0, 2**31), (0, 1.5)])
def test_set_motor_command_refuses_arguments_that_do_not_convert(port, percent):
    with pytest.raises(TypeError):
        sim.SimWorld().set_motor_command(port, percent)


def test_commands_on_ports_without_a_wheel_are_accepted_and_ignored():
    world = sim.SimWorld()
    world.set_motor_command(7, 50)
    world.tick(0.1)
    assert world.pose.x == 0.0


def test_distance_sensor_defaults_and_replacement():
    world = sim.SimWorld()
    world.set_map(wall_map(200, 100, [(40, 0, 40, 100)]))
    world.set_pose(sim.Pose2D(10, 50, 0))
    world.attach_distance_sensor(2, 5.0, 0.0)  # looks ahead: the wall is 25 cm away
    assert world.read_analog(2) == 341
    world.attach_distance_sensor(2, 5.0, 0.0, 1.5708, 30.0, "left")  # the table edge is 50 cm away
    assert world.read_analog(2) == 275
    world.detach_sensor(2)
    assert world.read_analog(2) is None
    world.detach_sensor(2)


def test_distance_sensor_reads_275_on_an_empty_map():
    world = sim.SimWorld()
    world.attach_distance_sensor(analog_port=2, forward_cm=5.0, strafe_cm=0.0, mount_angle_rad=1.5708,
                                 max_range_cm=30.0, name="left")
    assert world.read_analog(2) == 275


def test_line_sensor_and_sensor_positions():
    world = sim.SimWorld()
    line_map = cmap.WorldMap()
    line_map.load_from_dict(200, 100, [
        {"kind": "line", "startX": 0, "startY": 80, "endX": 200, "endY": 80, "widthCm": 2}])
    world.set_map(line_map)
    world.set_pose(sim.Pose2D(10, 20, 0))
    mount = sim.SensorMount()
    mount.forward_cm, mount.strafe_cm = 5, 2
    position = world.sensor_world_position(mount)
    assert (position.x, position.y) == (15.0, 22.0)
    position.x = 99
    assert world.sensor_world_position(mount).x == 15.0
    assert not world.is_sensor_on_black_line(mount)
    mount.strafe_cm = 0
    assert world.is_sensor_on_black_line(mount)
    world.attach_line_sensor(0, 5.0, 0.0)
    assert world.read_analog(0) == 0
    world.set_pose(sim.Pose2D(10, 30, 0))
    assert world.read_analog(0) == 1023


def test_trace_and_pose_are_independent_copies():
    world = sim.SimWorld()
    world.set_motor_command(0, 100)
    world.tick(0.1)
    trace = world.trace
    pose = world.pose
    world.tick(0.1)
    world.clear_trace()
    assert len(trace) == 1 and world.trace == []
    trace[0].x = 1234.0
    pose.x = 1234.0
    world.tick(0.1)
    assert world.trace[0].x != 1234.0 and world.pose.x != 1234.0


def test_arguments_are_copied_in():
    world = sim.SimWorld()
    pose = sim.Pose2D(1, 2, 0)
    world.set_pose(pose)
    pose.x = 50
    world_map = wall_map(200, 100, [])
    world.set_map(world_map)
    world_map.widthCm = 5
    motors = sim.SimMotorMap()
    motors.max_wheel_velocity_rad_s = 10
    world.configure(robot=sim.RobotConfig(), motors=motors)
    motors.max_wheel_velocity_rad_s = 30
    world.set_motor_command(0, 100)
    world.set_motor_command(1, 100)
    world.tick(0.1)
    assert world.pose.x - 1 == pytest.approx(0.03 * 10 * (1 - math.exp(-1)) * 0.1 * 100, rel=1e-4)
    assert world.map.widthCm == 200.0


def test_map_property_views_the_simulator_map_and_keeps_it_alive():
    world = sim.SimWorld()
    view = world.map
    world.set_map(wall_map(123, 45, [(10, 10, 20, 10)]))
    assert (view.widthCm, view.heightCm, len(view.segments)) == (123.0, 45.0, 1)
    world_ref = weakref.ref(world)
    del world
    gc.collect()
    assert world_ref() is not None  # the view holds its simulator
    assert (view.widthCm, view.heightCm, len(view.segments)) == (123.0, 45.0, 1)
    del view
    gc.collect()
    assert world_ref() is None  # and only the view did


@pytest.mark.parametrize("prop", ["pose", "trace", "map", "yaw_rate_rad_s", "wheel_omega_left",
                                  "wheel_omega_right"])
def test_properties_are_read_only(prop):
    world = sim.SimWorld()
    with pytest.raises(AttributeError):
        setattr(world, prop, getattr(world, prop))


@pytest.mark.parametrize("call", [
    lambda w: w.configure(None, sim.SimMotorMap()),
    lambda w: w.configure(sim.RobotConfig(), None),
    lambda w: w.set_map(None),
    lambda w: w.set_map({"widthCm": 1}),
    lambda w: w.set_pose(None),
    lambda w: w.set_pose((1, 2, 3)),
    lambda w: w.sensor_world_position(None),
    lambda w: w.is_sensor_on_black_line(sim.Pose2D()),
    lambda w: w.tick("0.1"),
    lambda w: w.attach_line_sensor(256, 0, 0),
])
def test_arguments_of_the_wrong_type_raise_type_error(call):
    with pytest.raises(TypeError):
        call(sim.SimWorld())


def test_sim_world_is_not_the_platform_simulator():
    world = sim.SimWorld()
    sim.mock.set_motor_command(0, 100)
    sim.mock.set_motor_command(1, 100)
    world.tick(0.1)
    sim.mock.set_motor_command(0, 0)
    sim.mock.set_motor_command(1, 0)
    assert world.pose.x == 0.0


# ---- Walls too short to have a direction ----
#
# The robot starts on a 0 x 0 table (no edges to meet) at x = -20 cm facing +x, with a distance sensor
# looking straight ahead along y = 0, and a wall standing square across that line at x = 15 cm,
# centred on it. Of length 0 it is the wall from (15, 0) to (15, 0) that one might draw for a post.

POST_X = 15.0
BEAM_PORT = 2


def next_float_up(value):
    """The single-precision number just above `value`."""
    return struct.unpack("<f", struct.pack("<I", struct.unpack("<I", struct.pack("<f", value))[0] + 1))[0]


def world_facing(entries):
    """The scene above with `entries` (dicts of a map file's lines, y in the file's frame) as its walls."""
    world_map = cmap.WorldMap()
    world_map.load_from_dict(0, 0, entries)
    world = sim.SimWorld()
    world.set_map(world_map)
    world.set_pose(sim.Pose2D(-20, 0, 0))
    world.attach_distance_sensor(BEAM_PORT, 5.0, 0.0, 0.0, 100.0, "ahead")
    return world


def wall_across(length, width, x=POST_X, lean=0.0):
    """A wall at x, centred on y = 0; `lean` is the share of its length that runs along x instead of y."""
    along_x, along_y = length * lean, length * math.sqrt(1 - lean * lean)
    return {"kind": "wall", "startX": x - along_x / 2, "startY": -along_y / 2, "endX": x + along_x / 2,
            "endY": along_y / 2, "widthCm": width}


def x_after_driving_ahead(world):
    for _ in range(30):
        world.set_motor_command(0, 100)
        world.set_motor_command(1, 100)
        world.tick(0.1)
    return world.pose.x


def reading_of_a_long_wall_at(x):
    return world_facing([wall_across(100.0, 0.0, x)]).read_analog(BEAM_PORT)


@pytest.mark.parametrize("width", [0.0, 10.0])
@pytest.mark.parametrize("length", [0.0, 5e-7])
def test_wall_shorter_than_a_millionth_cm_is_driven_through_and_unseen_but_counts_on_the_map(length, width):
    world = world_facing([wall_across(length, width)])
    assert world.read_analog(BEAM_PORT) == world_facing([]).read_analog(BEAM_PORT)
    assert x_after_driving_ahead(world) == x_after_driving_ahead(world_facing([]))
    assert world.map.is_on_wall(POST_X, 0)
    assert world.map.is_on_wall(POST_X + 4, 0) is (width == 10.0)
    assert world.map.distance_to_nearest_wall(POST_X - 3, 0) == pytest.approx(3.0)


# A wall exactly 1e-6 cm long is too short for the body and long enough for a beam square to it at heading
# 0, which sees its centre line whatever its width; the next length up stops the body too. (At other
# headings the beam's rounding may miss longer walls: docs/short_wall_beams.py.)
@pytest.mark.parametrize("width", [0.0, 10.0])
def test_at_a_millionth_cm_the_beam_sees_the_wall_that_the_body_passes(width):
    world = world_facing([wall_across(1e-6, width)])
    assert world.read_analog(BEAM_PORT) == reading_of_a_long_wall_at(POST_X)
    assert reading_of_a_long_wall_at(POST_X) not in (reading_of_a_long_wall_at(POST_X - 5),
                                                     world_facing([]).read_analog(BEAM_PORT))
    assert x_after_driving_ahead(world) == x_after_driving_ahead(world_facing([]))
    assert x_after_driving_ahead(world_facing([wall_across(next_float_up(1e-6), width)])) < POST_X


def test_a_beam_meeting_a_millionth_cm_wall_aslant_misses_it():
    world = world_facing([wall_across(1e-6, 0.0, lean=0.6)])
    assert world.read_analog(BEAM_PORT) == world_facing([]).read_analog(BEAM_PORT)
    assert world_facing([wall_across(4e-6, 0.0, lean=0.6)]).read_analog(BEAM_PORT) == \
        reading_of_a_long_wall_at(POST_X)
