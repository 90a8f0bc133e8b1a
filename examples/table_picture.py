"""A picture of a robot run on a table map, written as a PNG with matplotlib.

    save_run_picture(world_map, path_cm, motions, out_path, title="")

world_map: a corvane.map.WorldMap; path_cm: the robot's (x, y) positions in map centimetres, in
driving order; motions: a MotionMark for each motion, possibly none. The picture shows the table in
the map frame (y up), the black lines and walls at their true width and the robot's path. Each motion
gets its number at its target, its start, its intended path (with the waypoints of a curve), an
arrowhead on the robot's path halfway along the stretch it drove, pointing the way it drove, and small
arrows for the robot's heading where the motion began and where the robot came to rest; a list beside
the table names the numbered motions.
"""
from __future__ import annotations

import math
import os
from collections.abc import Iterator, Sequence
from dataclasses import dataclass

from matplotlib.axes import Axes
from matplotlib.backends.backend_agg import FigureCanvasAgg, RendererAgg
from matplotlib.figure import Figure
from matplotlib.lines import Line2D
from matplotlib.markers import MarkerStyle
from matplotlib.patches import Polygon, Rectangle
from matplotlib.transforms import Bbox

import corvane.map as table_map

Point = tuple[float, float]
Pose = tuple[float, float, float]  # x and y in centimetres, heading in radians
TravelArrow = tuple[Point, float]  # where an arrowhead goes and the direction of travel there, in radians


@dataclass(frozen=True)
class MotionMark:
    """One motion of a run, in map centimetres and radians."""
    label: str
    start: Pose  # where the robot stood when the motion began
    end: Pose  # where it came to rest
    target: Point  # where the motion should have left it
    intended_path: Sequence[Point] = ()  # the path the motion means to follow; none for a turn on the spot
    waypoints: Sequence[Point] = ()  # the points a curve passes through
    travelled: Sequence[Point] = ()  # the robot's positions while the motion ran, in driving order


FIGURE_SIZE_IN = (9.0, 5.6)
DPI = 100  # with FIGURE_SIZE_IN: a picture of 900 x 560 pixels, whatever the table's size
MARGIN_CM = 6.0
FONT_SIZE = 8
# A motion often starts where the previous one came to rest: the shorter start arrow, drawn on top, leaves
# the rest arrow's tip in sight.
START_ARROW_CM, REST_ARROW_CM = 6.0, 11.0
LINE_COLOUR, WALL_COLOUR, TABLE_COLOUR = "black", "#8c5a3c", "#f4efe6"
PATH_COLOUR, START_COLOUR, TARGET_COLOUR = "#1f6fd1", "#1a9641", "#d7191c"
REST_COLOUR, INTENDED_COLOUR, WAYPOINT_COLOUR = "#222222", "#7a7a7a", "#7b3294"
ARROW_GLYPH = r"$\rightarrow$"
# Where along the stretch a motion drove its arrowhead may go, as fractions of the stretch's length: the
# middle first, then further out, so that it covers no other mark. The direction of travel is taken over
# a few centimetres of the path, so that the jitter of single steps does not turn the arrowhead; a
# stretch shorter than that (a turn on the spot) gets none.
TRAVEL_ARROW_FRACTIONS = (0.5, 0.6, 0.4, 0.7, 0.3, 0.8, 0.2)
TRAVEL_SPAN_CM = 4.0
TRAVEL_ARROW_ROOM_PX = 9  # around an arrowhead: keeps arrowheads on one line far enough apart to read
# Where a motion's number may go, in pixels from its target: the diagonals first, then further out.
NUMBER_OFFSETS_PX = [(radius * math.cos(math.radians(angle)), radius * math.sin(math.radians(angle)))
                     for radius in (13, 21, 29, 37) for angle in (45, 315, 135, 225, 90, 270, 0, 180)]
MARK_HALF_SIZE_PX = 5  # the room a marker takes around its point; numbers stay off it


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


def draw_table(axes: Axes, world_map: table_map.WorldMap) -> None:
    axes.add_patch(Rectangle((0, 0), world_map.widthCm, world_map.heightCm, facecolor=TABLE_COLOUR,
                             edgecolor="dimgray", linewidth=1.5, label="table"))
    for segments, colour, label in ((world_map.lines(), LINE_COLOUR, "black line"),
                                    ([s for s in world_map.segments if s.kind == table_map.SegmentKind.Wall],
                                     WALL_COLOUR, "wall")):
        for index, segment in enumerate(segments):
            axes.add_patch(Polygon(segment_outline(segment), closed=True, facecolor=colour, edgecolor=colour,
                                   linewidth=0.5, label=label if index == 0 else None))


def draw_path(axes: Axes, path_cm: Sequence[Point]) -> None:
    if not path_cm:
        return
    xs, ys = zip(*path_cm)
    axes.plot(xs, ys, color=PATH_COLOUR, linewidth=1.5, zorder=4, label="robot path")
    # A ring, drawn over the marks of the first motion, which often starts at the same point.
    axes.plot(xs[0], ys[0], marker="o", markersize=12, markerfacecolor="none", markeredgecolor=PATH_COLOUR,
              markeredgewidth=1.8, linestyle="none", zorder=7, label="path start")


def point_along(path: Sequence[Point], lengths: Sequence[float], distance: float) -> Point:
    """The point `distance` along the path, whose cumulative lengths are `lengths` (clamped to its ends)."""
    distance = min(max(distance, 0.0), lengths[-1])
    for (a, b), start, end in zip(zip(path, path[1:]), lengths, lengths[1:]):
        if distance <= end and end > start:
            w = (distance - start) / (end - start)
            return (a[0] + w * (b[0] - a[0]), a[1] + w * (b[1] - a[1]))
    return path[-1]


def travel_arrow_places(path: Sequence[Point]) -> list[TravelArrow]:
    """The places for the arrowhead of a driven stretch, in the order of TRAVEL_ARROW_FRACTIONS; none
    for a stretch too short to show the direction of travel."""
    lengths = [0.0]
    for a, b in zip(path, path[1:]):
        lengths.append(lengths[-1] + math.dist(a, b))
    if lengths[-1] < TRAVEL_SPAN_CM:
        return []
    places = []
    for fraction in TRAVEL_ARROW_FRACTIONS:
        at = fraction * lengths[-1]
        (x0, y0), (x1, y1) = (point_along(path, lengths, at + offset)
                              for offset in (-TRAVEL_SPAN_CM / 2, TRAVEL_SPAN_CM / 2))
        places.append((point_along(path, lengths, at), math.atan2(y1 - y0, x1 - x0)))
    return places


def place_travel_arrows(axes: Axes, motions: Sequence[MotionMark]) -> list[TravelArrow]:
    """An arrowhead for each motion that drove a stretch, at its first place that covers neither a mark
    nor another arrowhead (at its middle if every place does)."""
    taken = [point_box(axes, point) for point in marked_points(motions)]
    arrows = []
    for mark in motions:
        places = travel_arrow_places(mark.travelled)
        if not places:
            continue
        free = [place for place in places
                if not any(point_box(axes, place[0], TRAVEL_ARROW_ROOM_PX).overlaps(box) for box in taken)]
        arrow = (free or places)[0]
        taken.append(point_box(axes, arrow[0], TRAVEL_ARROW_ROOM_PX))
        arrows.append(arrow)
    return arrows


def travel_arrow_line(xs: Sequence[float], ys: Sequence[float], marker: str | MarkerStyle,
                      label: str | None = None) -> Line2D:
    """The look of an arrowhead, on the table and in the legend."""
    return Line2D(xs, ys, marker=marker, markersize=9, color=PATH_COLOUR, markeredgecolor="white",
                  markeredgewidth=0.6, label=label)


def draw_travel_arrows(axes: Axes, arrows: Sequence[TravelArrow]) -> None:
    for (x, y), direction in arrows:
        # The axes have an equal aspect, so a direction on the table is the same direction on the screen.
        arrowhead = travel_arrow_line([x], [y], MarkerStyle(">").rotated(rad=direction))
        arrowhead.set(linestyle="none", zorder=5, gid="travel arrow")
        axes.add_line(arrowhead)


def ahead(pose: Pose, distance_cm: float) -> Point:
    x, y, heading = pose
    return (x + distance_cm * math.cos(heading), y + distance_cm * math.sin(heading))


def draw_heading(axes: Axes, pose: Pose, length_cm: float, colour: str, zorder: int) -> None:
    axes.annotate("", xy=ahead(pose, length_cm), xytext=pose[:2], zorder=zorder,
                  arrowprops={"arrowstyle": "-|>", "color": colour, "linewidth": 1.2, "mutation_scale": 9,
                              "shrinkA": 0, "shrinkB": 0})


def draw_motions(axes: Axes, motions: Sequence[MotionMark]) -> None:
    labelled: set[str] = set()

    def legend_label(label: str) -> str | None:
        """Each kind of mark appears in the legend once."""
        if label in labelled:
            return None
        labelled.add(label)
        return label

    for mark in motions:
        if mark.intended_path:
            xs, ys = zip(*mark.intended_path)
            axes.plot(xs, ys, color=INTENDED_COLOUR, linestyle="--", linewidth=0.9, zorder=3,
                      label=legend_label("intended path"))
        if mark.waypoints:
            xs, ys = zip(*mark.waypoints)
            axes.plot(xs, ys, marker="D", markersize=4, color=WAYPOINT_COLOUR, linestyle="none", zorder=5,
                      label=legend_label("curve waypoint"))
        axes.plot(*mark.start[:2], marker="o", markersize=5, color=START_COLOUR, linestyle="none", zorder=5,
                  label=legend_label("motion start"))
        axes.plot(*mark.target, marker="x", markersize=7, markeredgewidth=1.8, color=TARGET_COLOUR,
                  linestyle="none", zorder=5, label=legend_label("motion target"))
        draw_heading(axes, mark.end, REST_ARROW_CM, REST_COLOUR, zorder=6)
        draw_heading(axes, mark.start, START_ARROW_CM, START_COLOUR, zorder=7)


def arrow_legend_handles(motions: Sequence[MotionMark], arrows: Sequence[TravelArrow]) -> list[Line2D]:
    """Stand-ins for the arrows, which the legend does not show by themselves; the arrowhead's points
    right, on a piece of path, whichever way the first motion drove."""
    travel = [travel_arrow_line([], [], ">", "direction of travel")] if arrows else []
    if not motions:
        return travel
    return travel + [Line2D([], [], marker=ARROW_GLYPH, markersize=12, color=colour, linestyle="none", label=label)
                     for colour, label in ((START_COLOUR, "heading at the start"),
                                           (REST_COLOUR, "heading at rest"))]


def point_box(axes: Axes, point: Point, half_size_px: float = MARK_HALF_SIZE_PX) -> Bbox:
    x, y = axes.transData.transform(point)
    return Bbox.from_extents(x - half_size_px, y - half_size_px, x + half_size_px, y + half_size_px)


def marked_points(motions: Sequence[MotionMark]) -> Iterator[Point]:
    for mark in motions:
        yield mark.start[:2]
        yield mark.target
        yield from mark.waypoints
        for pose, length_cm in ((mark.start, START_ARROW_CM), (mark.end, REST_ARROW_CM)):
            yield ahead(pose, length_cm / 2)
            yield ahead(pose, length_cm)


def number_motions(axes: Axes, motions: Sequence[MotionMark], arrows: Sequence[TravelArrow],
                   renderer: RendererAgg) -> None:
    """Writes each motion's number beside its target, at the first place that covers neither another
    number nor a marker or arrow, so that motions ending at one point keep legible numbers."""
    taken = [point_box(axes, point) for point in [*marked_points(motions), *(point for point, _ in arrows)]]
    label_box = {"boxstyle": "round,pad=0.15", "facecolor": "white", "edgecolor": "none", "alpha": 0.8}
    for index, mark in enumerate(motions):
        number = axes.annotate(str(index + 1), xy=mark.target, xytext=NUMBER_OFFSETS_PX[0],
                               textcoords="offset pixels", ha="center", va="center", fontsize=FONT_SIZE,
                               fontweight="bold", color=TARGET_COLOUR, bbox=label_box, zorder=8)
        for offset in NUMBER_OFFSETS_PX:
            number.xyann = offset
            extent = number.get_window_extent(renderer).padded(2)
            if not any(extent.overlaps(box) for box in taken):
                break
        taken.append(extent)


def add_legends(axes: Axes, motions: Sequence[MotionMark], arrows: Sequence[TravelArrow]) -> None:
    handles, _ = axes.get_legend_handles_labels()
    marks = axes.legend(handles=handles + arrow_legend_handles(motions, arrows), loc="upper left",
                        bbox_to_anchor=(1.01, 1.0), fontsize=FONT_SIZE, frameon=False)
    if not motions:
        return
    axes.add_artist(marks)  # a second legend would otherwise replace it
    numbers = [Line2D([], [], marker=f"${index + 1}$", markersize=7, color=TARGET_COLOUR, linestyle="none",
                      label=mark.label) for index, mark in enumerate(motions)]
    axes.legend(handles=numbers, title="motions", title_fontsize=FONT_SIZE, loc="lower left",
                bbox_to_anchor=(1.01, 0.0), fontsize=FONT_SIZE, frameon=False, handlelength=1.0,
                alignment="left")


def run_figure(world_map: table_map.WorldMap, path_cm: Sequence[Point], motions: Sequence[MotionMark],
               title: str = "") -> Figure:
    """The picture of a run, drawn on a figure of its own."""
    figure = Figure(figsize=FIGURE_SIZE_IN, dpi=DPI)
    canvas = FigureCanvasAgg(figure)
    axes = figure.add_subplot()
    figure.subplots_adjust(left=0.07, right=0.79, bottom=0.08, top=0.93)
    axes.set_xlim(-MARGIN_CM, world_map.widthCm + MARGIN_CM)
    axes.set_ylim(-MARGIN_CM, world_map.heightCm + MARGIN_CM)
    axes.set_aspect("equal")
    axes.apply_aspect()  # the numbers are placed in pixels, so the axes must have their final shape
    draw_table(axes, world_map)
    draw_path(axes, path_cm)
    draw_motions(axes, motions)
    arrows = place_travel_arrows(axes, motions)
    draw_travel_arrows(axes, arrows)
    number_motions(axes, motions, arrows, canvas.get_renderer())
    axes.set_xlabel("x (cm)")
    axes.set_ylabel("y (cm)")
    if title:
        axes.set_title(title)
    add_legends(axes, motions, arrows)
    return figure


def save_run_picture(world_map: table_map.WorldMap, path_cm: Sequence[Point], motions: Sequence[MotionMark],
                     out_path: str | os.PathLike[str], title: str = "") -> None:
    run_figure(world_map, path_cm, motions, title).savefig(out_path, dpi=DPI)
