"""A picture of a robot run on a table map, written as a PNG with matplotlib.

    save_run_picture(world_map, path_cm, motions, out_path, title="")

world_map: a corvane.map.WorldMap; path_cm: the robot's (x, y) positions in map centimetres, in
driving order; motions: (label, (start_x_cm, start_y_cm), (target_x_cm, target_y_cm)) for each
motion, possibly none. The picture shows the table in the map frame (y up), the black lines and
walls at their true width, the robot's path and each motion's start and target.
"""
from __future__ import annotations

import math
import os
from collections.abc import Sequence

from matplotlib.backends.backend_agg import FigureCanvasAgg
from matplotlib.figure import Figure
from matplotlib.patches import Polygon, Rectangle

import corvane.map as table_map

Point = tuple[float, float]
MotionMark = tuple[str, Point, Point]

FIGURE_SIZE_IN = (9.0, 5.6)
DPI = 100  # with FIGURE_SIZE_IN: a picture of 900 x 560 pixels, whatever the table's size
MARGIN_CM = 6.0
LINE_COLOUR, WALL_COLOUR, TABLE_COLOUR = "black", "#8c5a3c", "#f4efe6"
PATH_COLOUR, START_COLOUR, TARGET_COLOUR = "#1f6fd1", "#1a9641", "#d7191c"


def segment_outline(segment: table_map.MapSegment) -> list[Point]:
    """The four corners of a segment drawn at its full width (a square for a segment of no length)."""
    half = segment.widthCm / 2
    dx, dy = segment.endX - segment.startX, segment.endY - segment.startY
    length = math.hypot(dx, dy)
    if length == 0:
        x, y = segment.startX, segment.startY
        return [(x - half, y - half), (x + half, y - half), (x + half, y + half), (x - half, y + half)]
    nx, ny = -dy / length * half, dx / length * half  # across the segment
    return [(segment.startX + nx, segment.startY + ny), (segment.endX + nx, segment.endY + ny),
            (segment.endX - nx, segment.endY - ny), (segment.startX - nx, segment.startY - ny)]


def draw_table(axes, world_map: table_map.WorldMap) -> None:
    axes.add_patch(Rectangle((0, 0), world_map.widthCm, world_map.heightCm, facecolor=TABLE_COLOUR,
                             edgecolor="dimgray", linewidth=1.5, label="table"))
    for segments, colour, label in ((world_map.lines(), LINE_COLOUR, "black line"),
                                    ([s for s in world_map.segments if s.kind == table_map.SegmentKind.Wall],
                                     WALL_COLOUR, "wall")):
        for index, segment in enumerate(segments):
            axes.add_patch(Polygon(segment_outline(segment), closed=True, facecolor=colour, edgecolor=colour,
                                   linewidth=0.5, label=label if index == 0 else None))


def draw_path(axes, path_cm: Sequence[Point]) -> None:
    if not path_cm:
        return
    xs, ys = zip(*path_cm)
    axes.plot(xs, ys, color=PATH_COLOUR, linewidth=1.5, zorder=4, label="robot path")
    axes.plot(xs[0], ys[0], marker="o", markersize=5, color=PATH_COLOUR, linestyle="none", zorder=4,
              label="path start")


def draw_motions(axes, motions: Sequence[MotionMark]) -> None:
    label_box = {"boxstyle": "round,pad=0.15", "facecolor": "white", "edgecolor": "none", "alpha": 0.75}
    for index, (label, (sx, sy), (tx, ty)) in enumerate(motions):
        # Successive motions often share a line; their labels go above and below it in turn.
        above = index % 2 == 0
        axes.annotate("", xy=(tx, ty), xytext=(sx, sy), zorder=3,
                      arrowprops={"arrowstyle": "->", "color": "gray", "linestyle": "--", "linewidth": 0.8})
        axes.plot(sx, sy, marker="o", markersize=6, color=START_COLOUR, linestyle="none", zorder=5,
                  label="motion start" if index == 0 else None)
        axes.plot(tx, ty, marker="x", markersize=8, markeredgewidth=2, color=TARGET_COLOUR, linestyle="none",
                  zorder=5, label="motion target" if index == 0 else None)
        axes.annotate(f"{index + 1}: {label}", xy=(tx, ty), xytext=(4, 7 if above else -15),
                      textcoords="offset points", fontsize=8, color=TARGET_COLOUR, bbox=label_box, zorder=6)
        axes.annotate(f"{index + 1}", xy=(sx, sy), xytext=(-4, 7 if above else -15), textcoords="offset points",
                      fontsize=8, color=START_COLOUR, zorder=6)


def save_run_picture(world_map: table_map.WorldMap, path_cm: Sequence[Point], motions: Sequence[MotionMark],
                     out_path: str | os.PathLike[str], title: str = "") -> None:
    figure = Figure(figsize=FIGURE_SIZE_IN, dpi=DPI)
    FigureCanvasAgg(figure)
    axes = figure.add_subplot()
    draw_table(axes, world_map)
    draw_path(axes, path_cm)
    draw_motions(axes, motions)
    axes.set_xlim(-MARGIN_CM, world_map.widthCm + MARGIN_CM)
    axes.set_ylim(-MARGIN_CM, world_map.heightCm + MARGIN_CM)
    axes.set_aspect("equal")
    axes.set_xlabel("x (cm)")
    axes.set_ylabel("y (cm)")
    if title:
        axes.set_title(title)
    axes.legend(loc="upper left", bbox_to_anchor=(1.01, 1.0), fontsize=8, frameon=False)
    figure.subplots_adjust(left=0.08, right=0.82, bottom=0.08, top=0.93)
    figure.savefig(out_path, dpi=DPI)
