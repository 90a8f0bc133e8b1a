"""Shared set-up of the motion tests: a drive on the mock platform and odometry sources."""
import math

import corvane.foundation as foundation
import corvane.hal as hal
import corvane.map as cmap
import corvane.sim as sim
import corvane.tavrolo as tavrolo
import corvane.drive as drive
import corvane.odometry as odometry
import corvane.motion as motion

WHEELBASE_M, WHEEL_RADIUS_M = 0.15, 0.03  # those of sim.RobotConfig()
DT = 0.01
MAX_CYCLES = 2000  # 20 simulated seconds; the motions of the tests take a few


def make_pose(x, y, heading):
    pose = foundation.Pose()
    pose.position = [x, y, 0.0]
    pose.heading = heading
    return pose


class ScriptedOdometry(odometry.IOdometry):
    """Reports the pose the test sets and records the name of every call."""

    def __init__(self, x=0.0, y=0.0, heading=0.0):
        super().__init__()
        self.calls = []
        self.place(x, y, heading)

    def place(self, x, y, heading):
        self.x, self.y, self.heading = x, y, heading

    def update(self, dt):
        self.calls.append("update")

    def get_pose(self):
        self.calls.append("get_pose")
        return make_pose(self.x, self.y, self.heading)

    def set_pose(self, pose):
        self.place(pose.position[0], pose.position[1], pose.heading)

    def get_heading(self):
        self.calls.append("get_heading")
        return self.heading

    def get_velocity(self):
        return foundation.ChassisVelocity()

    def get_yaw(self):
        self.calls.append("get_yaw")
        return self.heading


class SimulatorOdometry(odometry.IOdometry):
    """A source written in Python: the mock platform's coprocessor odometry, read on every update."""

    def __init__(self):
        super().__init__()
        self.pose = (0.0, 0.0, 0.0)

    def update(self, dt):
        x, y, heading, _ = sim.mock.read_odometry()
        self.pose = (x, y, heading)

    def get_pose(self):
        return make_pose(*self.pose)

    def set_pose(self, pose):
        raise NotImplementedError

    def get_heading(self):
        return self.pose[2]

    def get_velocity(self):
        return foundation.ChassisVelocity()

    def get_yaw(self):
        return self.pose[2]


def make_drive(max_wheel_speed=0.0):
    """A differential drive on motors 0 and 1 with the unit-feedforward velocity tuning; a wheel speed
    limit (rad/s) above 0 makes the kinematics desaturate and report saturation."""
    left, right = hal.Motor(0), hal.Motor(1)
    kinematics = tavrolo.DifferentialKinematics(left, right, WHEELBASE_M, WHEEL_RADIUS_M)
    kinematics.set_max_wheel_speed(max_wheel_speed)
    return drive.Drive(kinematics, drive.ChassisVelocityControlConfig(), hal.IMU())


def usable_tuning(**settings):
    """Forward and lateral limits 0.3 m/s and 0.6 m/s², rotation 2 rad/s and 4 rad/s²."""
    return motion.UnifiedMotionPidConfig(linear=motion.AxisConstraints(0.3, 0.6),
                                         lateral=motion.AxisConstraints(0.3, 0.6),
                                         angular=motion.AxisConstraints(2.0, 4.0), **settings)


def configured(cls, **fields):
    """A new `cls` (a motion configuration) with the given fields set."""
    config = cls()
    for name, value in fields.items():
        setattr(config, name, value)
    return config


def linear_config(distance_m, axis=motion.LinearAxis.Forward, **fields):
    return configured(motion.LinearMotionConfig, distance_m=distance_m, axis=axis, **fields)


# Each motion with a configuration that sets it moving (kS overcomes the wheels' deadband in a turn in
# place), and the operations of the odometry source that it calls when it starts and in each active cycle.
MOVING_MOTIONS = {
    "LinearMotion": (lambda: linear_config(0.3), ["get_pose"], ["get_pose", "get_heading"]),
    "DiagonalMotion": (lambda: configured(motion.DiagonalMotionConfig, distance_m=0.3), ["get_pose"],
                       ["get_pose", "get_yaw"]),
    "TurnMotion": (lambda: configured(motion.TurnConfig, target_angle_rad=math.pi / 2, kS=0.5), ["get_heading"],
                   ["get_heading"]),
    "ArcMotion": (lambda: configured(motion.ArcMotionConfig, radius_m=0.3, arc_angle_rad=math.pi / 2), ["get_yaw"],
                  ["get_yaw"]),
    "SplineMotion": (lambda: configured(motion.SplineMotionConfig, waypoints_m=[(0.5, 0.1)]), ["get_pose", "get_yaw"],
                     ["get_pose", "get_heading"]),
}
# (motion, "start" or "update", operation) for each operation that a motion's start or active cycle calls.
ODOMETRY_READS = [(motion_name, phase, operation)
                  for motion_name, (_, at_start, in_a_cycle) in MOVING_MOTIONS.items()
                  for phase, operations in (("start", at_start), ("update", in_a_cycle))
                  for operation in operations]


def moving_motion(motion_name, odometry_source, tuning):
    """The motion of MOVING_MOTIONS on a new drive."""
    make_config = MOVING_MOTIONS[motion_name][0]
    return getattr(motion, motion_name)(make_drive(), odometry_source, tuning, make_config())


def attach_example_table(root, start_pose):
    world = cmap.load_ptmap(str(root / "scenes" / "example_table.json"))
    sim.mock.configure(sim.RobotConfig(), sim.SimMotorMap(), world, start_pose)


def run_on_table(active):
    """Steps the motion and the simulator until it finishes; returns the number of cycles."""
    cycles = 0
    while not active.is_finished() and cycles < MAX_CYCLES:
        active.update(DT)
        sim.mock.tick(DT)
        cycles += 1
    return cycles


def settle(active, cycles=100):
    for _ in range(cycles):
        active.update(DT)
        sim.mock.tick(DT)


def attach_open_floor(start_pose):
    """The robot on a map without lines or walls, so that curves and turns have room everywhere."""
    sim.mock.configure(sim.RobotConfig(), sim.SimMotorMap(), cmap.WorldMap(), start_pose)


def distance_to_polyline(polyline, point):
    """The distance from a point to the nearest of the polyline's segments (all in one unit)."""
    def to_segment(a, b):
        dx, dy = b[0] - a[0], b[1] - a[1]
        t = max(0.0, min(1.0, ((point[0] - a[0]) * dx + (point[1] - a[1]) * dy) / (dx * dx + dy * dy)))
        return math.dist(point, (a[0] + t * dx, a[1] + t * dy))
    return min(to_segment(a, b) for a, b in zip(polyline, polyline[1:]) if a != b)
