"""An odometry source that gives the right pose only from its first `update`: the figures of the guide's
"Odometry sources". The source reports the simulator's ground truth in the table's frame, in metres and
radians, but answers (0, 0), heading 0, until its first `update`, which a motion calls only after it has
read its start. With the first program's drive and tuning, on the first program's table, every run:

- a 0.3 m straight line from (60 cm, 30 cm) facing +x: where it ends, and whether it reports itself
  finished;
- a 1 rad turn of a robot that stands at (60 cm, 30 cm), heading 0.5 rad: how far it turns.

The IMU's noise reaches the drive's turn loop, so the figures differ a little from run to run; the program
prints each run's and their range over all runs. It needs spline_laps.py beside it, whose drive and tuning
it shares:

    .venv/bin/python docs/late_odometry.py [RUNS]      (two hundred runs unless told)
"""
from __future__ import annotations

from collections.abc import Callable, Sequence
from dataclasses import dataclass

import numpy

# Import order matters: foundation before motion, hal before quillet (see the guide).
import corvane.foundation as foundation
import corvane.map as table_map
import corvane.sim as sim
import corvane.odometry as odometry
import corvane.motion as motion
from spline_laps import FirstProgramRobot, finished_text, run_and_report, span

DEFAULT_RUNS = 200
CM_PER_M = 100.0
START_CM = (60.0, 30.0)
STRAIGHT_M = 0.3
TURN_RAD = 1.0
TURN_START_HEADING_RAD = 0.5


class LateTruth(odometry.IOdometry):
    """The simulator's ground truth in the table's frame, but (0, 0), heading 0, until the first update."""

    def __init__(self) -> None:
        super().__init__()
        self.pose = foundation.Pose()

    def update(self, dt: float) -> None:
        truth = sim.mock.pose()
        self.pose.position = numpy.array([truth.x / CM_PER_M, truth.y / CM_PER_M, 0.0], dtype=numpy.float32)
        self.pose.heading = truth.theta

    def get_pose(self) -> foundation.Pose:
        return self.pose

    def get_heading(self) -> float:
        return self.pose.heading

    def get_yaw(self) -> float:
        return self.pose.heading


def first_programs_table() -> table_map.WorldMap:
    """200 x 120 cm, a black line along y = 30 cm and a wall across the table further up."""
    world = table_map.WorldMap()
    world.widthCm, world.heightCm = 200.0, 120.0
    world.segments = [table_map.MapSegment(table_map.SegmentKind.Line, 20.0, 30.0, 180.0, 30.0, 2.0),
                      table_map.MapSegment(table_map.SegmentKind.Wall, 70.0, 80.0, 130.0, 80.0, 2.0)]
    return world


@dataclass(frozen=True)
class Driven:
    finished: bool
    end: sim.Pose2D


def drive_from(heading_rad: float, make: Callable[..., motion.Motion], config: object) -> Driven:
    """Runs one motion, `make(chassis, source, tuning, config)`, on a fresh robot of the first program at
    START_CM facing `heading_rad`, reading a LateTruth. Everything built on the robot is gone when it
    returns (see the guide's "Several runs in one program")."""
    robot = FirstProgramRobot(first_programs_table(), sim.Pose2D(*START_CM, heading_rad))
    finished = robot.run(make(robot.chassis, LateTruth(), robot.tuning, config))
    return Driven(finished, sim.mock.pose())


@dataclass(frozen=True)
class Run:
    straight: Driven
    turn: Driven

    @property
    def turned_rad(self) -> float:
        return self.turn.end.theta - TURN_START_HEADING_RAD


def one_run() -> Run:
    straight_config = motion.LinearMotionConfig()
    straight_config.distance_m = STRAIGHT_M
    turn_config = motion.TurnConfig()
    turn_config.target_angle_rad = TURN_RAD
    return Run(drive_from(0.0, motion.LinearMotion, straight_config),
               drive_from(TURN_START_HEADING_RAD, motion.TurnMotion, turn_config))


def run_report(number: int, run: Run) -> str:
    return (f"run {number}: straight line {finished_text(run.straight.finished)} at x={run.straight.end.x:.1f} cm; "
            f"turn {finished_text(run.turn.finished)}, turned {run.turned_rad:.3f} rad")


def summary(runs: Sequence[Run]) -> str:
    return (f"over {len(runs)} runs: the straight line ended at x={span([r.straight.end.x for r in runs], 1)} cm; "
            f"the turn turned {span([r.turned_rad for r in runs], 3)} rad")


def main(argv: Sequence[str] | None = None) -> None:
    run_and_report(__doc__.split("\n\n")[0], DEFAULT_RUNS, one_run, run_report, summary, argv)


if __name__ == "__main__":
    main()
