"""
Odometry sources for the motions
"""
from __future__ import annotations
import corvane.foundation
import typing
__all__: list[str] = ['BridgeOdometry', 'IOdometry']
class IOdometry:
    """
    Pose and heading source of the motions: positions in metres, headings in radians, in one fixed frame (heading 0 along +x, positive towards +y). Subclass it and override every method to feed the motions from Python.
    """
    def __init__(self) -> None:
        ...
    def __reduce_ex__(self, protocol: typing.Any) -> typing.Any:
        ...
    def get_heading(self) -> float:
        """
        Current heading in radians.
        """
    def get_pose(self) -> corvane.foundation.Pose:
        """
        Current pose: x and y in metres (z unused), heading in radians.
        """
    def get_velocity(self) -> corvane.foundation.ChassisVelocity:
        """
        Chassis velocity in the robot frame (vx, vy in m/s, wz in rad/s), as far as the source knows it.
        """
    def get_yaw(self) -> float:
        """
        Current heading in radians, in the frame of get_pose.
        """
    def set_pose(self, pose: corvane.foundation.Pose) -> None:
        """
        Make the given pose the current estimate.
        """
    def update(self, dt: float) -> None:
        """
        Refresh the estimate for a control cycle of dt seconds; the motions call it first in every cycle.
        """
class BridgeOdometry(IOdometry):
    """
    Odometry of the coprocessor, read through hal's odometry bridge (in this build: the simulated robot's pose relative to the mock platform's odometry origin, zeros without a simulator). Each update() reads one snapshot, the constructor the first; set_pose() moves the reported frame without touching the origin; get_velocity() derives vx, vy from the last two snapshots and takes wz from the yaw rate.
    """
    def __init__(self) -> None:
        ...
    def __reduce_ex__(self, protocol: typing.Any) -> typing.Any:
        ...
