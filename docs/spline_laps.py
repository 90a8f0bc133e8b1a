"""Laps of a circle driven as spline motions: the figures of the guide's second spline trap. A circle of
radius 0.3 m to the left of the start, eight waypoints a lap, driven with the first program's drive and
tuning on a floor without walls or edges, three ways in every run:

- four laps in one spline, which strays from the circle and logs the cross-track warning;
- two laps in one spline, which keeps to it;
- four laps in a spline each, the robot turned on the spot back to its start heading between them.

The IMU's noise reaches the drive's turn loop and cannot be seeded, so the figures differ from run to
run; the program prints each run's and their range over all runs. It needs no file but itself:

    .venv/bin/python docs/spline_laps.py [RUNS]      (a hundred runs unless told)
"""
from __future__ import annotations

import argparse
import math
from collections.abc import Callable, Sequence
from dataclasses import dataclass
from typing import TypeVar

# Import order matters: foundation before motion, hal before quillet (see the guide).
import corvane.foundation as foundation
import corvane.hal as hal
import corvane.map as table_map
import corvane.sim as sim
import corvane.tavrolo as tavrolo
import corvane.drive as drive
import corvane.odometry as odometry
import corvane.motion as motion

DEFAULT_RUNS = 100
RunT = TypeVar("RunT")
DT_S = 0.01  # one control cycle
TIMEOUT_S = 60.0  # per motion; four laps take about 30 s
RADIUS_M = 0.3
WAYPOINTS_PER_LAP = 8
CM_PER_M = 100.0
# The spline motion logs its warning in the first cycle whose cross-track error is beyond this, either way.
WARNING_CROSS_TRACK_M = 0.15
# The circle's centre in the simulator's centimetres: the robot starts at the origin facing +x.
CENTRE_CM = (0.0, RADIUS_M * CM_PER_M)


def circle_laps(laps: int) -> list[tuple[float, float]]:
    """Waypoints round the circle, in the robot's frame at the start: counter-clockwise, starting along +x,
    each lap ending where it started."""
    angles = [math.tau * k / WAYPOINTS_PER_LAP for k in range(1, laps * WAYPOINTS_PER_LAP + 1)]
    return [(RADIUS_M * math.sin(angle), RADIUS_M * (1.0 - math.cos(angle))) for angle in angles]


def outside_circle_cm(pose: sim.Pose2D) -> float:
    """How far the robot is outside the circle; negative inside it."""
    return math.dist((pose.x, pose.y), CENTRE_CM) - RADIUS_M * CM_PER_M


def velocity_control() -> drive.ChassisVelocityControlConfig:
    """The first program's velocity loops, closed on the measured forward speed and turn rate."""
    config = drive.ChassisVelocityControlConfig()
    config.vx.pid = foundation.PidGains(2.0, 1.0, 0.0)  # kp, ki, kd on the forward speed (m/s)
    config.wz.pid = foundation.PidGains(1.5, 8.0, 0.0)  # kp, ki, kd on the turn rate (rad/s)
    return config


def make_tuning() -> motion.UnifiedMotionPidConfig:
    """The first program's limits and stiff heading gains: a differential robot follows a curve by its
    heading alone."""
    tuning = motion.UnifiedMotionPidConfig(
        linear=motion.AxisConstraints(max_velocity=0.25, acceleration=0.5),   # m/s, m/s²
        angular=motion.AxisConstraints(max_velocity=2.0, acceleration=4.0))   # rad/s, rad/s²
    tuning.heading.kp = 14.0  # (rad/s) per rad
    tuning.heading.ki = 1.0  # (rad/s) per (rad·s)
    return tuning


class FirstProgramRobot:
    """A fresh simulated robot on `world` (by default an empty map: no walls, no table edges) at `start` (by
    default the origin, facing +x), with the first program's drive and tuning. Everything built on an
    earlier robot must be gone before one is made (see the guide's "Several runs in one program")."""

    def __init__(self, world: table_map.WorldMap | None = None, start: sim.Pose2D | None = None) -> None:
        body = sim.RobotConfig()
        sim.mock.configure(body, sim.SimMotorMap(), world or table_map.WorldMap(), start or sim.Pose2D(0.0, 0.0, 0.0))
        kinematics = tavrolo.DifferentialKinematics(hal.Motor(0), hal.Motor(1), wheelbase=body.track_width_m,
                                                    wheel_radius=body.wheel_radius_m)
        self.chassis = drive.Drive(kinematics, velocity_control(), hal.IMU())
        self.pose_source = odometry.BridgeOdometry()
        self.tuning = make_tuning()

    def run(self, active: motion.Motion) -> bool:
        """The first program's loop; returns whether the motion finished."""
        elapsed_s = 0.0
        try:
            while not active.is_finished() and elapsed_s < TIMEOUT_S:
                active.update(DT_S)
                sim.mock.tick(DT_S)
                elapsed_s += DT_S
                self.after_cycle()
        finally:
            self.chassis.hard_stop()
        return active.is_finished()

    def after_cycle(self) -> None:
        """What a robot notes after every cycle of `run`: nothing, unless told."""


class Robot(FirstProgramRobot):
    """The first program's robot at the origin, facing +x, on an empty map, that notes its distance from the
    circle after every cycle."""

    def __init__(self) -> None:
        super().__init__()
        self.circle_offsets_cm: list[float] = []

    def after_cycle(self) -> None:
        self.circle_offsets_cm.append(outside_circle_cm(sim.mock.pose()))

    def farthest_from_circle_cm(self) -> float:
        return max(abs(offset) for offset in self.circle_offsets_cm)

    def spline(self, laps: int) -> motion.SplineMotion:
        config = motion.SplineMotionConfig()
        config.waypoints_m = circle_laps(laps)
        return motion.SplineMotion(self.chassis, self.pose_source, self.tuning, config)

    def turn_back(self) -> motion.TurnMotion:
        """A turn on the spot back to the heading the robot started with."""
        config = motion.TurnConfig()
        config.target_angle_rad = -self.pose_source.get_heading()
        return motion.TurnMotion(self.chassis, self.pose_source, self.tuning, config)


def from_path_cm(records: Sequence[motion.SplineMotionTelemetry]) -> float:
    """The farthest the robot got from the path, as the motion measured it: its cross-track error, from the
    point of the path it found nearest (see the guide's step 8)."""
    return CM_PER_M * max(abs(record.cross_track_m) for record in records)


@dataclass(frozen=True)
class CrossTrackWarning:
    """What the spline motion's warning says, and where the robot was then."""
    after_s: float  # of robot time, from the start of the spline
    cross_track_m: float
    arc_length_m: float
    path_length_m: float
    outside_circle_cm: float


def cross_track_warning(robot: Robot, records: Sequence[motion.SplineMotionTelemetry]) -> CrossTrackWarning | None:
    """The warning as the motion logs it, from the first record beyond the threshold: the record of cycle k
    holds what the motion measured before the simulator's tick k, after tick k - 1."""
    for cycle, record in enumerate(records):
        if abs(record.cross_track_m) > WARNING_CROSS_TRACK_M:
            return CrossTrackWarning(cycle * DT_S, record.cross_track_m, record.arc_length_m, record.arc_target_m,
                                     robot.circle_offsets_cm[cycle - 1] if cycle else 0.0)
    return None


@dataclass(frozen=True)
class OneSpline:
    """Laps driven in one spline."""
    finished: bool
    from_circle_cm: float
    from_path_cm: float
    warning: CrossTrackWarning | None


def laps_in_one_spline(laps: int) -> OneSpline:
    robot = Robot()
    active = robot.spline(laps)
    finished = robot.run(active)
    records = active.get_telemetry()
    return OneSpline(finished, robot.farthest_from_circle_cm(), from_path_cm(records),
                     cross_track_warning(robot, records))


@dataclass(frozen=True)
class SplineEach:
    """Laps driven in a spline each, turned back between them."""
    finished: bool
    short_of_full_turn_deg: tuple[float, ...]  # of each lap: how far its heading falls short of a full turn
    from_circle_cm: float
    from_path_cm: float  # the farthest any lap got from its own path


def laps_in_a_spline_each(laps: int) -> SplineEach:
    robot = Robot()
    finished: list[bool] = []
    short_deg: list[float] = []
    from_path: list[float] = []
    for _ in range(laps):
        start_rad = sim.mock.pose().theta
        active = robot.spline(1)
        finished.append(robot.run(active))
        short_deg.append(-math.degrees(math.remainder(sim.mock.pose().theta - start_rad, math.tau)))
        from_path.append(from_path_cm(active.get_telemetry()))
        finished.append(robot.run(robot.turn_back()))
    return SplineEach(all(finished), tuple(short_deg), robot.farthest_from_circle_cm(), max(from_path))


@dataclass(frozen=True)
class Run:
    four_laps: OneSpline
    two_laps: OneSpline
    spline_each: SplineEach


def one_run() -> Run:
    return Run(laps_in_one_spline(4), laps_in_one_spline(2), laps_in_a_spline_each(4))


def finished_text(finished: bool) -> str:
    return "finished" if finished else "timed out"


def warning_text(warning: CrossTrackWarning | None) -> str:
    if warning is None:
        return "no cross-track warning"
    return (f"cross-track warning {warning.after_s:.2f} s in: {warning.cross_track_m:.3f} m at "
            f"s={warning.arc_length_m:.3f}/{warning.path_length_m:.3f} m, the robot "
            f"{warning.outside_circle_cm:.1f} cm outside the circle")


def run_report(number: int, run: Run) -> str:
    four, two, each = run.four_laps, run.two_laps, run.spline_each
    short = ", ".join(f"{deg:.1f}" for deg in each.short_of_full_turn_deg)
    return "\n".join([
        f"run {number}:",
        f"  four laps in one spline: {finished_text(four.finished)}; strayed {four.from_circle_cm:.1f} cm from "
        f"the circle; {warning_text(four.warning)}",
        f"  two laps in one spline: {finished_text(two.finished)}; within {two.from_path_cm:.2f} cm of the path, "
        f"{two.from_circle_cm:.2f} cm of the circle; {warning_text(two.warning)}",
        f"  four laps in a spline each: {finished_text(each.finished)}; ended {short} deg short of a full turn; "
        f"within {each.from_path_cm:.2f} cm of each lap's path, {each.from_circle_cm:.2f} cm of the circle"])


def span(values: Sequence[float], digits: int) -> str:
    low, high = f"{min(values):.{digits}f}", f"{max(values):.{digits}f}"
    return low if low == high else f"{low} to {high}"


def summary(runs: Sequence[Run]) -> str:
    four = [run.four_laps for run in runs]
    warnings = [laps.warning for laps in four if laps.warning is not None]
    two = [run.two_laps for run in runs]
    each = [run.spline_each for run in runs]
    lines = [
        f"over {len(runs)} runs:",
        f"  four laps in one spline: strayed {span([laps.from_circle_cm for laps in four], 1)} cm from the circle",
        f"  two laps in one spline: within {span([laps.from_path_cm for laps in two], 2)} cm of the path, "
        f"{span([laps.from_circle_cm for laps in two], 2)} cm of the circle",
        f"  laps in a spline each: ended "
        f"{span([deg for laps in each for deg in laps.short_of_full_turn_deg], 1)} deg short of a full turn; within "
        f"{span([laps.from_path_cm for laps in each], 2)} cm of each lap's path, "
        f"{span([laps.from_circle_cm for laps in each], 2)} cm of the circle"]
    if warnings:
        lines.append(
            f"  the warning of four laps: {span([w.after_s for w in warnings], 2)} s in, cross-track "
            f"{span([w.cross_track_m for w in warnings], 3)} m at s={span([w.arc_length_m for w in warnings], 3)} m "
            f"of {span([w.path_length_m for w in warnings], 3)} m, the robot "
            f"{span([w.outside_circle_cm for w in warnings], 1)} cm outside the circle")
    return "\n".join(lines)


def run_and_report(description: str, default_runs: int, run_once: Callable[[], RunT],
                   report: Callable[[int, RunT], str], summarise: Callable[[Sequence[RunT]], str],
                   argv: Sequence[str] | None = None) -> None:
    """Runs `run_once` as many times as `argv` asks (`default_runs` unless told), printing each run's
    report as it ends and the summary of them all at the end. A program of the docs folder whose figures
    vary from run to run gets its command line from here."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("runs", nargs="?", type=int, default=default_runs,
                        help=f"how many runs (default {default_runs})")
    # Only warnings and errors, such as the spline motion's cross-track warning, not the motors' info lines,
    # which their stop at exit logs after --help or a wrong argument too.
    foundation.set_global_level(foundation.Level.warn)
    arguments = parser.parse_args(argv)
    if arguments.runs < 1:
        parser.error("runs must be at least 1")
    runs = []
    for number in range(1, arguments.runs + 1):
        runs.append(run_once())
        print(report(number, runs[-1]), flush=True)
    print(summarise(runs))


def main(argv: Sequence[str] | None = None) -> None:
    run_and_report(__doc__.split("\n\n")[0], DEFAULT_RUNS, one_run, run_report, summary, argv)


if __name__ == "__main__":
    main()
