"""
Python bindings for libkelm-kinematics
"""
from __future__ import annotations
import corvane.foundation
import corvane.hal
import typing
__all__: list[str] = ['IKinematics']
class IKinematics:
    def __reduce_ex__(self, protocol: typing.Any) -> typing.Any:
        ...
    def apply_command(self, cmd: corvane.foundation.ChassisVelocity, dt: float) -> tuple[list[float], bool]:
        ...
    def apply_power_command(self, direction: corvane.foundation.ChassisVelocity, power_percent: int) -> None:
        """
        Command motors at raw open-loop power using kinematics for direction
        """
    def estimate_state(self) -> corvane.foundation.ChassisVelocity:
        ...
    def hard_stop(self) -> None:
        ...
    def supports_lateral_motion(self) -> bool:
        """
        Query whether the drivetrain can strafe sideways (vy motion)
        """
    def wheel_count(self) -> int:
        ...
    @property
    def motors(self) -> list[corvane.hal.IMotor]:
        """
        List of motors managed by this kinematics model
        """
