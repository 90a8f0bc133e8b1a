"""The distance sensor's reading against the distance to a wall, measured in the simulator.

    python docs/distance_curve.py      prints the table that docs/guide.md shows
"""
from __future__ import annotations

import corvane.map as table_map
import corvane.sim as sim

DISTANCES_CM = (0, 1, 2, 3, 4, 6, 8, 10, 11, 15, 20, 25, 30, 35, 40, 44, 45, 60, 99)
NO_WALL = "no wall within range"
WALL_X_CM = 100.0
SENSOR_PORT = 0


def reading_at(distance_cm: float | None) -> int:
    """What a distance sensor with the default range (100 cm) reads when it looks straight at a wall
    `distance_cm` away; None puts the wall out of range."""
    world = table_map.WorldMap()
    world.load_from_dict(0, 0, [{"kind": "wall", "startX": WALL_X_CM, "startY": -100, "endX": WALL_X_CM,
                                 "endY": 100, "widthCm": 0}])
    robot = sim.SimWorld()
    robot.set_map(world)
    robot.set_pose(sim.Pose2D(WALL_X_CM - (150 if distance_cm is None else distance_cm), 0, 0))
    robot.attach_distance_sensor(SENSOR_PORT, 0.0, 0.0)
    reading = robot.read_analog(SENSOR_PORT)
    assert reading is not None
    return reading


def curve_table() -> str:
    rows = [(f"{d}", reading_at(d)) for d in DISTANCES_CM] + [(NO_WALL, reading_at(None))]
    return "\n".join(["| distance to the wall (cm) | reading |", "|---|---|"]
                     + [f"| {distance} | {reading} |" for distance, reading in rows])


if __name__ == "__main__":
    print(curve_table())
