"""The picture of a run (examples/table_picture.py): which way each motion drove shows on the robot's
path, and the mark of the path's start stays in sight when the first motion starts there."""
import importlib
import math
import pathlib

import numpy
import pytest

import corvane.map as table_map

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"
START = (50.0, 50.0, 0.0)


@pytest.fixture
def picture(monkeypatch):
    monkeypatch.syspath_prepend(str(EXAMPLES))
    return importlib.import_module("table_picture")


def line_cm(start, end, steps=40):
    return [(start[0] + (end[0] - start[0]) * k / steps, start[1] + (end[1] - start[1]) * k / steps)
            for k in range(steps + 1)]


@pytest.fixture
def out_and_back(picture):
    """60 cm ahead, 40 cm back and a quarter turn on the spot, as the example's course begins."""
    ahead, back = line_cm((50.0, 50.0), (110.0, 50.0)), line_cm((110.0, 50.0), (70.0, 50.0))
    turn_on_the_spot = [(70.0, 50.0), (70.1, 50.0), (70.0, 50.1)]
    marks = [picture.MotionMark("ahead", START, (110.0, 50.0, 0.0), (110.0, 50.0), ahead, travelled=ahead),
             picture.MotionMark("back", (110.0, 50.0, 0.0), (70.0, 50.0, 0.0), (70.0, 50.0), back, travelled=back),
             picture.MotionMark("turn", (70.0, 50.0, 0.0), (70.0, 50.0, math.pi / 2), (70.0, 50.0),
                                travelled=turn_on_the_spot)]
    world = table_map.WorldMap()
    world.widthCm, world.heightCm = 240.0, 160.0
    return world, ahead + back[1:] + turn_on_the_spot[1:], marks


@pytest.mark.parametrize("path,place,direction", [
    (line_cm((110.0, 50.0), (70.0, 50.0)), (90.0, 50.0), math.pi),
    (line_cm((0.0, 0.0), (0.0, 30.0)), (0.0, 15.0), math.pi / 2),
    # A quarter circle to the right: at its middle the robot drives down and to the right.
    ([(30.0 * math.sin(a), 30.0 * (math.cos(a) - 1.0)) for a in numpy.linspace(0.0, math.pi / 2, 50)],
     (30.0 * math.sin(math.pi / 4), 30.0 * (math.cos(math.pi / 4) - 1.0)), -math.pi / 4),
], ids=["back along +x", "up", "quarter circle right"])
def test_the_first_place_for_an_arrowhead_is_halfway_pointing_the_way_the_robot_drove(picture, path, place,
                                                                                         direction):
    (first_place, first_direction), *_ = picture.travel_arrow_places(path)
    assert first_place == (pytest.approx(place[0], abs=0.1), pytest.approx(place[1], abs=0.1))
    assert first_direction == pytest.approx(direction, abs=0.02)


def test_a_turn_on_the_spot_gets_no_arrowhead(picture):
    assert picture.travel_arrow_places([(70.0, 50.0), (70.1, 50.0), (70.0, 50.1)]) == []


def test_every_motion_that_drove_gets_one_arrowhead_on_its_stretch_apart_from_the_others(picture, out_and_back):
    world, path, marks = out_and_back
    figure = picture.run_figure(world, path, marks)
    axes = figure.axes[0]
    arrows = picture.place_travel_arrows(axes, marks)
    assert len([line for line in axes.lines if line.get_gid() == "travel arrow"]) == len(arrows) == 2
    (ahead_at, ahead_direction), (back_at, back_direction) = arrows
    assert ahead_direction == pytest.approx(0.0, abs=0.02) and 50.0 < ahead_at[0] < 110.0
    assert back_direction == pytest.approx(math.pi, abs=0.02) and 70.0 < back_at[0] < 110.0
    ahead_box, back_box = (picture.point_box(axes, at, picture.TRAVEL_ARROW_ROOM_PX) for at, _ in arrows)
    assert not ahead_box.overlaps(back_box)


def pixel_colour(image, axes, point, offset_px=(0, 0)):
    x, y = axes.transData.transform(point)
    return image[round(image.shape[0] - y - offset_px[1]), round(x + offset_px[0]), :3]


def shows(colour_hex, pixel):
    return numpy.abs(pixel.astype(int) - [int(colour_hex[i:i + 2], 16) for i in (1, 3, 5)]).max() < 40


def test_the_path_start_stays_in_sight_around_the_first_motions_start(picture, out_and_back):
    world, path, marks = out_and_back
    figure = picture.run_figure(world, path, marks)
    figure.canvas.draw()
    image = numpy.asarray(figure.canvas.buffer_rgba())
    axes = figure.axes[0]
    assert shows(picture.START_COLOUR, pixel_colour(image, axes, START[:2]))
    # The ring round the motion's start shows above, below and behind it (ahead lies its heading arrow).
    for offset in [(0, 7), (0, -7), (-7, 0)]:
        ring = [pixel_colour(image, axes, START[:2], (offset[0] * k / 7, offset[1] * k / 7)) for k in (6, 7, 8)]
        assert any(shows(picture.PATH_COLOUR, pixel) for pixel in ring), offset
