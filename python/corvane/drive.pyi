"""
Python bindings for libkelm-drive
"""
from __future__ import annotations
import corvane.foundation
import corvane.hal
import corvane.kinematics
import typing
__all__: list[str] = ['AxisVelocityControlConfig', 'ChassisVelocityControlConfig', 'Drive', 'MotorAdapter', 'VelocityController']
class VelocityController:
    def __init__(self, g: corvane.foundation.PidGains, ff: corvane.foundation.Feedforward) -> None:
        ...
    def __reduce_ex__(self, protocol: typing.Any) -> typing.Any:
        ...
    def compute(self, w_ref: float, a_ref: float, w_meas: float, dt: float, u_max: float) -> tuple[float, bool]:
        ...
    def ff(self) -> corvane.foundation.Feedforward:
        ...
    def gains(self) -> corvane.foundation.PidGains:
        ...
    def reset(self) -> None:
        ...
    def set_ff(self, ff: corvane.foundation.Feedforward) -> None:
        ...
    def set_gains(self, g: corvane.foundation.PidGains) -> None:
        ...
class MotorAdapter:
    def __init__(self, motor: corvane.hal.Motor) -> None:
        ...
    def __reduce_ex__(self, protocol: typing.Any) -> typing.Any:
        ...
    def brake(self) -> None:
        ...
    def get_velocity(self) -> float:
        ...
    def set_velocity(self, w_ref: float, dt: float) -> None:
        ...
    def update_encoder_velocity(self, dt: float) -> None:
        ...
class AxisVelocityControlConfig:
    ff: corvane.foundation.Feedforward
    pid: corvane.foundation.PidGains
    @typing.overload
    def __init__(self) -> None:
        ...
    @typing.overload
    def __init__(self, pid: corvane.foundation.PidGains, ff: corvane.foundation.Feedforward) -> None:
        ...
    def __reduce_ex__(self, protocol: typing.Any) -> typing.Any:
        ...
class ChassisVelocityControlConfig:
    vx: AxisVelocityControlConfig
    vy: AxisVelocityControlConfig
    wz: AxisVelocityControlConfig
    def __init__(self) -> None:
        ...
    def __reduce_ex__(self, protocol: typing.Any) -> typing.Any:
        ...
class Drive:
    def __init__(self, kinematics: corvane.kinematics.IKinematics, vel_config: ChassisVelocityControlConfig, imu: corvane.hal.IMU) -> None:
        ...
    def __reduce_ex__(self, protocol: typing.Any) -> typing.Any:
        ...
    def apply_power_command(self, direction: corvane.foundation.ChassisVelocity, power_percent: int) -> None:
        """
        Command motors at raw open-loop power using kinematics for direction
        """
    def estimate_state(self) -> corvane.foundation.ChassisVelocity:
        ...
    def get_motors(self) -> list[corvane.hal.IMotor]:
        """
        Get all drive motors managed by the kinematics
        """
    def get_velocity_control_config(self) -> ChassisVelocityControlConfig:
        """
        Get the current velocity control config (copy)
        """
    def get_wheel_radius(self) -> float:
        """
        Get the wheel radius from kinematics in meters
        """
    def hard_stop(self) -> None:
        ...
    def reset_velocity_controllers(self) -> None:
        ...
    def set_velocity(self, v_body: corvane.foundation.ChassisVelocity) -> None:
        ...
    def set_velocity_control_config(self, config: ChassisVelocityControlConfig) -> None:
        ...
    def soft_stop(self) -> None:
        ...
    def supports_lateral_motion(self) -> bool:
        """
        Query whether the drivetrain can strafe sideways (delegates to kinematics)
        """
    def update(self, dt: float) -> None:
        ...
    def wheel_count(self) -> int:
        ...
