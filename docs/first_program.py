"""A first robot program: on a small simulated table, drive 40 cm straight ahead, then turn a quarter
turn to the left, and print what the robot did. It needs no file but itself, so it runs from any
folder:

    .venv/bin/python docs/first_program.py
"""
import math

# Import order matters: foundation before motion, hal before quillet (see the guide).
import corvane.foundation as foundation
import corvane.hal as hal
import corvane.map as table_map
import corvane.sim as sim
import corvane.tavrolo as tavrolo
import corvane.drive as drive
import corvane.odometry as odometry
import corvane.motion as motion

DT_S = 0.01  # one control cycle: 10 ms of simulated time
TIMEOUT_S = 10.0

# Only warnings and errors, not the info line of every motor command.
foundation.set_global_level(foundation.Level.warn)

# 1. The simulator: a table of 200 x 120 cm (centimetres, (0, 0) at its bottom-left corner) with a black
#    line along y = 30 cm and a wall across the table further up; a robot stands on the line at
#    (60 cm, 30 cm), facing +x. (A table kept in a map file is read with table_map.load_ptmap.)
LINE, WALL = table_map.SegmentKind.Line, table_map.SegmentKind.Wall
world = table_map.WorldMap()
world.widthCm, world.heightCm = 200.0, 120.0
world.segments = [
    table_map.MapSegment(LINE, 20.0, 30.0, 180.0, 30.0, 2.0),  # kind, start x and y, end x and y, width
    table_map.MapSegment(WALL, 70.0, 80.0, 130.0, 80.0, 2.0)]
robot = sim.RobotConfig()  # 18 x 18 cm, wheel radius 0.03 m, track width 0.15 m
sim.mock.configure(robot, sim.SimMotorMap(), world, sim.Pose2D(60.0, 30.0, 0.0))

# 2. Motors (left wheel on port 0, right wheel on port 1) and the IMU.
left_motor, right_motor = hal.Motor(0), hal.Motor(1)
imu = hal.IMU()

# 3. Drivetrain and chassis drive. The drivetrain's wheelbase is the distance between its two wheels,
#    which the simulator calls the track width (its wheelbase_m is the front-to-back distance).
kinematics = tavrolo.DifferentialKinematics(left_motor, right_motor, wheelbase=robot.track_width_m,
                                            wheel_radius=robot.wheel_radius_m)
#    Its velocity loops are closed on the measured forward speed and turn rate: wheel commands are whole
#    encoder ticks per 5 ms, and the loops' integrators carry the last small corrections of a motion.
velocity_control = drive.ChassisVelocityControlConfig()
velocity_control.vx.pid = foundation.PidGains(2.0, 1.0, 0.0)  # kp, ki, kd on the forward speed (m/s)
velocity_control.wz.pid = foundation.PidGains(1.5, 8.0, 0.0)  # kp, ki, kd on the turn rate (rad/s)
chassis = drive.Drive(kinematics, velocity_control, imu)

# 4. The odometry source: the coprocessor's odometry, metres and radians from where the robot started.
pose_source = odometry.BridgeOdometry()

# 5. The tuning that every motion shares: speed and acceleration limits per axis, heading gains.
tuning = motion.UnifiedMotionPidConfig(
    linear=motion.AxisConstraints(max_velocity=0.25, acceleration=0.5),   # m/s, m/s²
    angular=motion.AxisConstraints(max_velocity=2.0, acceleration=4.0))   # rad/s, rad/s²
tuning.heading.kp = 14.0  # (rad/s) per rad
tuning.heading.ki = 1.0  # (rad/s) per (rad·s)

# 6. The motions: 0.4 m straight ahead, then a quarter turn counter-clockwise (to the left).
straight_config = motion.LinearMotionConfig()
straight_config.distance_m = 0.4
turn_config = motion.TurnConfig()
turn_config.target_angle_rad = math.pi / 2


def run(active: motion.Motion) -> float:
    """The control loop: one motion step, then one simulator step, until the motion is done. However
    the loop ends, the drive stops: after an error the wheels would keep their last command."""
    elapsed_s = 0.0
    try:
        while not active.is_finished() and elapsed_s < TIMEOUT_S:
            active.update(DT_S)
            sim.mock.tick(DT_S)
            elapsed_s += DT_S
    finally:
        chassis.hard_stop()
    return elapsed_s


straight = motion.LinearMotion(chassis, pose_source, tuning, straight_config)
elapsed_s = run(straight)
print(f"straight: finished={straight.is_finished()} after {elapsed_s:.2f} s")
last = straight.get_telemetry()[-1]  # of the last cycle before the one that finished
print(f"  last record: position {last.position_m:.3f} m of {last.target_m:.3f} m, "
      f"heading error {last.yaw_error_rad:+.4f} rad, saturated={last.saturated}")

turn = motion.TurnMotion(chassis, pose_source, tuning, turn_config)
elapsed_s = run(turn)
print(f"turn: finished={turn.is_finished()} after {elapsed_s:.2f} s")

# 7. Where the robot is now: the simulator's ground truth (cm) and the odometry source (m).
truth = sim.mock.pose()
odometry_pose = pose_source.get_pose()
print(f"simulator: x={truth.x:.1f} cm, y={truth.y:.1f} cm, heading={math.degrees(truth.theta):.1f} deg")
print(f"odometry: x={odometry_pose.position[0]:.3f} m, y={odometry_pose.position[1]:.3f} m, "
      f"heading={math.degrees(pose_source.get_heading()):.1f} deg; IMU yaw rate {imu.get_yaw_rate():+.3f} rad/s")
