"""Distance sensor beams against walls a few millionths of a centimetre long: the table that
scenes/README.md shows.

A wall shorter than 1e-6 cm is seen by no sensor. A longer one may be seen by a beam that meets it square
on, but the simulator works in single precision, so a beam leaves its exact line by a little, the more the
farther it goes. For each distance from the sensor to the wall, the program turns a robot through the
right angles and a sweep of the whole turn, its sensor looking straight at a wall centred on the table's
origin, square across the beam and centred on it, and finds the longest wall that some beam misses:

    .venv/bin/python docs/short_wall_beams.py
"""
from __future__ import annotations

import math
from collections.abc import Sequence

import corvane.map as table_map
import corvane.sim as sim

# The lengths tried, to two significant digits: from 1e-6 cm, the shortest wall that a sensor may see, to
# 1e-4 cm.
LENGTH_DECADES = (-6, -5)
LONGEST_TRIED_CM = 1e-4
SENSOR_TO_WALL_CM = (10.0, 30.0, 99.0)  # the default range is 100 cm
HEADINGS_A_TURN = 1440  # every 0.25°
RIGHT_ANGLE_HEADINGS = (0.0, math.pi / 2, math.pi, 3 * math.pi / 2)
WALL_WIDTHS_CM = (0.0, 10.0)
SENSOR_AHEAD_CM = 5.0
SENSOR_PORT = 0


def headings() -> list[float]:
    """The right angles as a program writes them, and a sweep of the whole turn."""
    return [*RIGHT_ANGLE_HEADINGS, *(math.tau * k / HEADINGS_A_TURN for k in range(1, HEADINGS_A_TURN))]


def lengths_cm() -> list[float]:
    """1.0e-6, 1.1e-6, ..., 9.9e-6, 1.0e-5, ..., 9.9e-5 and 1.0e-4 cm."""
    return [float(f"{mantissa / 10:.1f}e{exponent}")
            for exponent in LENGTH_DECADES for mantissa in range(10, 100)] + [LONGEST_TRIED_CM]


class Beam:
    """A robot with a distance sensor SENSOR_AHEAD_CM ahead of its centre, looking straight ahead, on a table
    without edges."""

    def __init__(self, sensor_to_wall_cm: float, width_cm: float) -> None:
        self.robot = sim.SimWorld()
        self.robot.attach_distance_sensor(SENSOR_PORT, SENSOR_AHEAD_CM, 0.0)
        self.sensor_to_wall_cm = sensor_to_wall_cm
        self.width_cm = width_cm
        self.nothing_seen = self.reading(0.0, None)

    def reading(self, heading_rad: float, length_cm: float | None) -> int:
        """What the sensor reads at `heading_rad`, facing a wall of `length_cm` (None: no wall) centred on
        (0, 0), square across the beam's exact line."""
        c, s = math.cos(heading_rad), math.sin(heading_rad)
        world = table_map.WorldMap()
        if length_cm is not None:
            half = length_cm / 2
            world.segments = [table_map.MapSegment(table_map.SegmentKind.Wall, s * half, -c * half, -s * half,
                                                   c * half, self.width_cm)]
        self.robot.set_map(world)
        back_cm = self.sensor_to_wall_cm + SENSOR_AHEAD_CM
        self.robot.set_pose(sim.Pose2D(-back_cm * c, -back_cm * s, heading_rad))
        reading = self.robot.read_analog(SENSOR_PORT)
        assert reading is not None
        return reading

    def sees(self, heading_rad: float, length_cm: float) -> bool:
        return self.reading(heading_rad, length_cm) != self.nothing_seen

    def longest_missed_cm(self, heading_rad: float, lengths: Sequence[float]) -> float | None:
        """The longest of `lengths` that the beam at `heading_rad` misses. Each is tried: near the threshold
        the rounding decides, so a beam may see a wall and miss a longer one."""
        return next((length for length in sorted(lengths, reverse=True) if not self.sees(heading_rad, length)),
                    None)


def longest_missed_cm(sensor_to_wall_cm: float, heading_list: Sequence[float]) -> float | None:
    """The longest wall that a beam at any of `heading_list`, of any width of WALL_WIDTHS_CM, misses."""
    lengths = lengths_cm()
    missed = [Beam(sensor_to_wall_cm, width).longest_missed_cm(heading, lengths)
              for width in WALL_WIDTHS_CM for heading in heading_list]
    return max((length for length in missed if length is not None), default=None)


def length_text(length_cm: float | None) -> str:
    return "none" if length_cm is None else f"{length_cm:.1e} cm"


def beam_table() -> str:
    rows = [f"| {distance:g} cm | {length_text(longest_missed_cm(distance, RIGHT_ANGLE_HEADINGS[:1]))} | "
            f"{length_text(longest_missed_cm(distance, RIGHT_ANGLE_HEADINGS))} | "
            f"{length_text(longest_missed_cm(distance, headings()))} |"
            for distance in SENSOR_TO_WALL_CM]
    return "\n".join(["| sensor to wall | longest wall missed: heading 0 | 0, π/2, π, 3π/2 | every 0.25° |",
                      "|---|---|---|---|", *rows])


if __name__ == "__main__":
    print(beam_table())
