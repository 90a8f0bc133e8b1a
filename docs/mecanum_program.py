"""A mecanum robot: four wheels, each on a motor of its own. On an empty simulated table it drives
ahead, strafes to the left and turns to the left, and prints how far each move took it in the robot's
own frame. It needs no file but itself, so it runs from any folder:

    .venv/bin/python docs/mecanum_program.py

The library has no mecanum drivetrain: its one drivetrain, tavrolo.DifferentialKinematics, drives two
wheels, and the drive and the motions work on the library's drivetrains only. So a mecanum robot is
driven by its motors' commands alone: Motor.set_speed (percent of full power) or Motor.set_velocity
(encoder ticks per 5 ms).
"""
import math

import corvane.foundation as foundation
import corvane.hal as hal
import corvane.map as table_map
import corvane.sim as sim

DT_S = 0.01  # one simulator step: 10 ms of simulated time
POWER_PERCENT = 25
DRIVE_S = 1.0  # each move: the wheels at POWER_PERCENT for a second...
SETTLE_S = 1.0  # ...then braked, and the robot rolls to a stop

foundation.set_global_level(foundation.Level.warn)

# 1. The simulator: an empty table of 200 x 120 cm with the robot in its middle, facing +x. The motor map
#    makes the drivetrain mecanum and says which motor port drives which wheel (these are the defaults).
world = table_map.WorldMap()
world.widthCm, world.heightCm = 200.0, 120.0
wheels = sim.SimMotorMap()
wheels.kind = sim.DrivetrainKind.MECANUM
wheels.fl_port, wheels.fr_port, wheels.bl_port, wheels.br_port = 0, 1, 2, 3
sim.mock.configure(sim.RobotConfig(), wheels, world, sim.Pose2D(100.0, 60.0, 0.0))

# 2. One motor per wheel: front left, front right, back left, back right. A motor mounted mirrored is made
#    with inverted=True, and in the simulator its wheel's fl_inverted (fr_, bl_, br_) is set with it.
motors = [hal.Motor(port) for port in (wheels.fl_port, wheels.fr_port, wheels.bl_port, wheels.br_port)]

# 3. The wheel signs of each move, in the same order. With wheel speeds FL, FR, BL, BR the robot moves
#      forward    by FL + FR + BL + BR,
#      leftwards  by FL - FR - BL + BR,
#      turns left by FR - FL - BL + BR (counter-clockwise),
#    so each pattern drives one of the three and cancels the other two. The negated pattern moves the
#    other way (backwards, to the right, turning right); patterns added together combine their moves.
MOVES = {
    "forward": (1, 1, 1, 1),
    "strafe left": (1, -1, -1, 1),
    "turn left": (-1, 1, -1, 1),
}


def tick_for(seconds: float) -> None:
    for _ in range(round(seconds / DT_S)):
        sim.mock.tick(DT_S)


def drive_wheels(signs: tuple[int, int, int, int]) -> None:
    """Turns each wheel its way at POWER_PERCENT, then brakes them all and waits for the robot to stop."""
    for motor, sign in zip(motors, signs):
        motor.set_speed(sign * POWER_PERCENT)
    tick_for(DRIVE_S)
    for motor in motors:
        motor.brake()
    tick_for(SETTLE_S)


for name, signs in MOVES.items():
    start = sim.mock.pose()
    drive_wheels(signs)
    end = sim.mock.pose()
    # The move in the robot's frame at its start: x ahead, y to its left.
    dx, dy = end.x - start.x, end.y - start.y
    ahead = dx * math.cos(start.theta) + dy * math.sin(start.theta)
    leftwards = dy * math.cos(start.theta) - dx * math.sin(start.theta)
    turned = math.degrees(math.remainder(end.theta - start.theta, math.tau))
    print(f"{name}: {ahead:+.1f} cm ahead, {leftwards:+.1f} cm to the left, turned {turned:+.1f} deg")
