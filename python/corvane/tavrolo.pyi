"""
Python bindings for libkelm-tavrolo
"""
from __future__ import annotations
import corvane.foundation
import corvane.hal
import corvane.kinematics
import typing
__all__: list[str] = ['DifferentialKinematics']
class DifferentialKinematics(corvane.kinematics.IKinematics):
    def __init__(self, left_motor: corvane.hal.Motor, right_motor: corvane.hal.Motor, wheelbase: float, wheel_radius: float) -> None:
        ...
    def __reduce_ex__(self, protocol: typing.Any) -> typing.Any:
        ...
    def apply_command(self: corvane.kinematics.IKinematics, cmd: corvane.foundation.ChassisVelocity, dt: float) -> tuple[list[float], bool]:
        ...
    def apply_power_command(self, direction: corvane.foundation.ChassisVelocity, power_percent: int) -> None:
        """
        Command motors at raw open-loop power using kinematics for direction
        """
    def estimate_state(self) -> corvane.foundation.ChassisVelocity:
        ...
    def get_max_wheel_speed(self) -> float:
        """
        Get the max wheel speed (rad/s) for desaturation. 0 = disabled.
        """
    def get_wheel_radius(self) -> float:
        """
        Get the wheel radius in meters
        """
    def hard_stop(self) -> None:
        ...
    def reset_encoders(self) -> None:
        """
        Reset encoder tracking to prevent stale deltas after odometry reset
        """
    def set_max_wheel_speed(self, max_wheel_speed: float) -> None:
        """
        Set max wheel speed (rad/s) for desaturation. 0 = disabled.
        """
    def supports_lateral_motion(self) -> bool:
        """
        Returns False since differential drives cannot strafe
        """
    def wheel_count(self) -> int:
        ...
    @property
    def motors(self) -> list[corvane.hal.IMotor]:
        """
        List of motors managed by this kinematics model
        """
