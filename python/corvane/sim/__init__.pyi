"""
libkelm simulation bindings — pure 2D kinematic sim with walls, line sensors, and distance sensors. See scenes/README.md for the map file format.
"""
from __future__ import annotations
import corvane.map
from corvane.map import MapSegment
from corvane.map import PtmapParseError
from corvane.map import WorldMap
import typing
from . import mock
__all__: list[str] = ['DrivetrainKind', 'MapSegment', 'Pose2D', 'PtmapParseError', 'RobotConfig', 'SensorMount', 'SimMotorMap', 'SimWorld', 'Vec2', 'WorldMap', 'mock']
class Pose2D:
    theta: float
    x: float
    y: float
    @staticmethod
    def from_degrees(x: float, y: float, theta_deg: float) -> Pose2D:
        """
        Convenience constructor taking theta in degrees.
        """
    @typing.overload
    def __init__(self) -> None:
        ...
    @typing.overload
    def __init__(self, x: float, y: float, theta: float = 0.0) -> None:
        """
        Construct a pose. x,y in centimeters, theta in radians.
        """
    def __reduce_ex__(self, protocol: typing.Any) -> typing.Any:
        ...
    def __repr__(self) -> str:
        ...
    @property
    def theta_deg(self) -> float:
        ...
class Vec2:
    x: float
    y: float
    @typing.overload
    def __init__(self) -> None:
        ...
    @typing.overload
    def __init__(self, x: float, y: float) -> None:
        ...
    def __reduce_ex__(self, protocol: typing.Any) -> typing.Any:
        ...
class SensorMount:
    analog_port: int
    clearance_cm: float
    forward_cm: float
    name: str
    strafe_cm: float
    def __init__(self) -> None:
        ...
    def __reduce_ex__(self, protocol: typing.Any) -> typing.Any:
        ...
class RobotConfig:
    distance_sensors: list[SensorMount]
    drive_type: str
    length_cm: float
    line_sensors: list[SensorMount]
    rotation_center_forward_cm: float
    rotation_center_strafe_cm: float
    track_width_m: float
    wheel_radius_m: float
    wheelbase_m: float
    width_cm: float
    def __init__(self) -> None:
        ...
    def __reduce_ex__(self, protocol: typing.Any) -> typing.Any:
        ...
class DrivetrainKind:
    """
    Members:
    
      DIFFERENTIAL
    
      MECANUM
    """
    DIFFERENTIAL: typing.ClassVar[DrivetrainKind]
    MECANUM: typing.ClassVar[DrivetrainKind]
    __members__: typing.ClassVar[dict[str, DrivetrainKind]]
    def __eq__(self, other: typing.Any) -> bool:
        ...
    def __getstate__(self) -> int:
        ...
    def __hash__(self) -> int:
        ...
    def __index__(self) -> int:
        ...
    def __init__(self, value: int) -> None:
        ...
    def __int__(self) -> int:
        ...
    def __ne__(self, other: typing.Any) -> bool:
        ...
    def __reduce_ex__(self, protocol: typing.Any) -> typing.Any:
        ...
    def __repr__(self) -> str:
        ...
    def __setstate__(self, state: int) -> None:
        ...
    def __str__(self) -> str:
        ...
    @property
    def name(self) -> str:
        ...
    @property
    def value(self) -> int:
        ...
class SimMotorMap:
    bemf_noise_stddev: float
    bl_inverted: bool
    bl_port: int
    br_inverted: bool
    br_port: int
    coulomb_friction_rad_s2: float
    fl_inverted: bool
    fl_port: int
    fr_inverted: bool
    fr_port: int
    kind: DrivetrainKind
    left_inverted: bool
    left_port: int
    max_wheel_velocity_rad_s: float
    motor_time_constant_sec: float
    right_inverted: bool
    right_port: int
    ticks_to_rad: float
    viscous_drag_coeff: float
    def __init__(self) -> None:
        ...
    def __reduce_ex__(self, protocol: typing.Any) -> typing.Any:
        ...
class SimWorld:
    def __init__(self) -> None:
        ...
    def __reduce_ex__(self, protocol: typing.Any) -> typing.Any:
        ...
    def attach_distance_sensor(self, analog_port: int, forward_cm: float, strafe_cm: float, mount_angle_rad: float = 0.0, max_range_cm: float = 100.0, name: str = '') -> None:
        ...
    def attach_line_sensor(self, analog_port: int, forward_cm: float, strafe_cm: float, name: str = '') -> None:
        ...
    def clear_trace(self) -> None:
        ...
    def configure(self, robot: RobotConfig, motors: SimMotorMap) -> None:
        ...
    def detach_sensor(self, analog_port: int) -> None:
        ...
    def is_sensor_on_black_line(self, mount: SensorMount) -> bool:
        ...
    def read_analog(self, analog_port: int) -> int | None:
        ...
    def sensor_world_position(self, mount: SensorMount) -> Vec2:
        ...
    def set_map(self, map: corvane.map.WorldMap) -> None:
        ...
    def set_motor_command(self, port: int, signed_percent: int) -> None:
        ...
    def set_pose(self, pose: Pose2D) -> None:
        ...
    def tick(self, dt_seconds: float) -> None:
        ...
    @property
    def map(self) -> corvane.map.WorldMap:
        ...
    @property
    def pose(self) -> Pose2D:
        ...
    @property
    def trace(self) -> list[Pose2D]:
        ...
    @property
    def wheel_omega_left(self) -> float:
        ...
    @property
    def wheel_omega_right(self) -> float:
        ...
    @property
    def yaw_rate_rad_s(self) -> float:
        ...
