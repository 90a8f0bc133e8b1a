"""
Helpers for driving the process-wide MockPlatform singleton. Only present when the library is built with DRIVER_BUNDLE=mock.
"""
from __future__ import annotations
import corvane.map
import corvane.sim
import typing
__all__: list[str] = ['attach_distance_sensor', 'attach_line_sensor', 'configure', 'detach', 'enable_auto_tick', 'has_sim', 'pose', 'read_analog', 'read_odometry', 'reset_origin', 'set_auto_tick_max_step', 'set_motor_command', 'tick', 'yaw_rate']
def attach_distance_sensor(analog_port: int, forward_cm: float, strafe_cm: float, mount_angle_rad: float = 0.0, max_range_cm: float = 100.0, name: str = '') -> None:
    ...
def attach_line_sensor(analog_port: int, forward_cm: float, strafe_cm: float, name: str = '') -> None:
    ...
def configure(robot: corvane.sim.RobotConfig, motors: corvane.sim.SimMotorMap, map: corvane.map.WorldMap, start_pose: corvane.sim.Pose2D | None = None) -> None:
    """
    Attach a fresh SimWorld to the MockPlatform singleton with the given config and scene. After this, HAL Motor::setSpeed writes drive the sim and OdometryBridge::readOdometry reports its pose.
    """
def detach() -> None:
    """
    Detach the sim from MockPlatform. OdometryBridge goes back to reporting zero.
    """
def enable_auto_tick(enabled: bool) -> None:
    """
    When enabled, every call into the mock HAL that reads sim state (getAnalog, readOdometry, gyroZ) first advances the sim by the wall-clock delta since the last tick.
    """
def has_sim() -> bool:
    ...
def pose() -> corvane.sim.Pose2D:
    ...
def read_analog(port: int) -> int:
    """
    Read an analog value through the mock HAL path. Auto-ticks if enabled and returns the sim sensor value when one is bound to `port`, otherwise the stock static analog value.
    """
def read_odometry() -> tuple[float, float, float, float]:
    """
    Return the current odometry snapshot as (x_m, y_m, heading_rad, yaw_rate_rad_s), relative to the last reset / configure. Auto-ticks if enabled.
    """
def reset_origin() -> None:
    """
    Capture the current ground-truth pose as the new odometry origin. After this, read_odometry() reports motion relative to the captured pose. Mirrors STM32 coprocessor reset behavior.
    """
def set_auto_tick_max_step(max_dt_seconds: float) -> None:
    """
    Cap on how far a single auto-tick advances the sim (default 50 ms).
    """
def set_motor_command(port: int, signed_percent: int) -> None:
    """
    Write a motor command through the MockPlatform HAL path — the same one the real Motor::setSpeed uses. This drives the attached SimWorld.
    """
def tick(dt_seconds: float) -> None:
    """
    Manually advance the sim by dt seconds. Use this from pytest for fully deterministic runs.
    """
def yaw_rate() -> float:
    ...
