"""scenes/README.md's examples do what it says: its map documents load, and each ```python block runs
as a program of its own from the clone's root folder, as its relative path to the example table needs."""
import importlib
import pathlib
import re

import pytest

import corvane.map as cmap
from child_process import run_program

ROOT = pathlib.Path(__file__).resolve().parents[2]
README = (ROOT / "scenes" / "README.md").read_text()
BLOCK = re.compile(r"^```(\w+)\n(.*?)^```", re.S | re.M)


def blocks(language):
    return [text for name, text in BLOCK.findall(README) if name == language]


def run_block(marker):
    """Standard output of the one Python block that contains `marker`, run as its own program."""
    (block,) = [text for text in blocks("python") if marker in text]
    returncode, stdout, stderr = run_program(block, cwd=ROOT)
    assert returncode == 0, stderr
    return stdout


def segment_fields(segments):
    return [(s.kind, s.startX, s.startY, s.endX, s.endY, s.widthCm) for s in segments]


def loaded(text):
    table = cmap.WorldMap()
    table.parse_ptmap(text)
    return table


def test_the_minimal_file_and_its_yaml_form_load_the_same_table():
    (json_text,), (yaml_text,) = blocks("json"), blocks("yaml")
    from_json, from_yaml = loaded(json_text), loaded(yaml_text)
    assert (from_json.widthCm, from_json.heightCm) == (from_yaml.widthCm, from_yaml.heightCm) == (200.0, 100.0)
    assert segment_fields(from_json.segments) == segment_fields(from_yaml.segments) == [
        (cmap.SegmentKind.Line, 10.0, 50.0, 190.0, 50.0, 2.0),
        (cmap.SegmentKind.Wall, 100.0, 100.0, 100.0, 70.0, 3.0),  # as the Coordinates section says
    ]


def test_every_python_block_runs():
    assert blocks("python")
    for block in blocks("python"):
        assert run_program(block, cwd=ROOT)[0] == 0


def test_loading_block_prints_the_example_table():
    table = cmap.load_ptmap(ROOT / "scenes" / "example_table.json")
    assert run_block("load_ptmap(") == f"{table.widthCm} {table.heightCm} {len(table.lines())} {len(table.walls())}\n"


def test_building_block_fills_a_new_map_with_the_wall_flipped():
    wall = cmap.MapSegment(cmap.SegmentKind.Wall, 100, 100, 100, 70, 3)
    assert run_block("load_from_dict(") == f"{wall!r}\n"


def test_the_short_wall_beam_table_is_what_the_simulator_reads(monkeypatch):
    monkeypatch.syspath_prepend(str(ROOT / "docs"))
    table = importlib.import_module("short_wall_beams").beam_table()
    assert "\n".join(f"  {line}" for line in table.splitlines()) in README
