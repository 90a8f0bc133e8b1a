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


# --- the Errors table ------------------------------------------------------------------------------

ROW = re.compile(r"^\| (.+?) \| (.+?) \|$", re.M)
YAML_HEAD = "format: plaitwork-table-map\nversion: 1\ntable: {widthCm: 200, heightCm: 100}\n"
JSON_HEAD = '{"format": "plaitwork-table-map", "version": 1, '


def message_pattern(words):
    """The message of the one Errors row whose problem holds `words`, as a pattern: each <placeholder>
    stands for any text."""
    (message,) = [message for problem, message in ROW.findall(README) if words in problem]
    template = re.search(r"`([^`]+)`", message).group(1)
    parts = re.split(r"(<[^>]+>)", template)
    return "".join(".+" if part.startswith("<") else re.escape(part) for part in parts)


def refusal(text):
    with pytest.raises(cmap.PtmapParseError) as caught:
        loaded(text)
    return str(caught.value)


# Each case: words of its row's problem, a file, and the message the reader gives, which must have the
# row's form.
ROW_CASES = [
    ("control character", "# \x0c\n" + YAML_HEAD,
     "ptmap parse error: control character U+000C at line 1, column 3"),
    ("UTF-16 half", '{"note": "\\ud800"}',
     "ptmap parse error: invalid surrogate escape \\ud800 at line 1, column 11"),
    ("ends inside a quoted text", YAML_HEAD + '"lin\n',
     "ptmap parse error: yaml-cpp: error at line 4, column 5: illegal EOF in scalar"),
    ("ends inside a quoted text", JSON_HEAD + '"lin\n',
     "ptmap parse error: yaml-cpp: error at line 1, column 53: illegal EOF in scalar"),
    ("ends inside a quoted text", '{"lin', "ptmap parse error: yaml-cpp: error at line 1, column 6: illegal EOF in scalar"),
    ("ends inside a quoted text", '{"lin  ',
     "ptmap parse error: yaml-cpp: error at line 1, column 6: illegal EOF in scalar"),
    ("ends inside a quoted text", '{"a": "\\ud83d',
     "ptmap parse error: yaml-cpp: error at line 1, column 14: illegal EOF in scalar"),
    ("a `%` directive", YAML_HEAD + "%YAML 1.2\n",
     "ptmap parse error: extra text after the document begins at line 4, column 1"),
    ("a line end between a key and its colon", '{"format": "plaitwork-table-map",\n "version"\n: 1}',
     "ptmap parse error: yaml-cpp: error at line 2, column 2: end of map flow not found"),
    ("key longer than 1,024 bytes from its first byte (its quote)", JSON_HEAD + '"' + "k" * 1023 + '": 1}',
     "ptmap parse error: yaml-cpp: error at line 1, column 49: end of map flow not found"),
    ("a key longer than 1,024 bytes from its first byte to its colon (the position is its colon)", YAML_HEAD + '"' + "k" * 1023 + '": 1\n',
     "ptmap parse error: yaml-cpp: error at line 4, column 1026: illegal map value"),
    ("so also a key whose colon is on the next line", YAML_HEAD.replace("version:", '"version"\n:'),
     "ptmap parse error: yaml-cpp: error at line 2, column 1: end of map not found"),
    ("so also a first key whose colon", YAML_HEAD.replace("format:", '"format"\n:'),
     "ptmap parse error: extra text after the document begins at line 2, column 1"),
    ("YAML alias", YAML_HEAD.replace("table:", "sizes: &t {widthCm: 1, heightCm: 1, heightCm: 2}\ntable: *t\n#"),
     'ptmap parse error: duplicate key "heightCm" at line 3, column 37'),
]


@pytest.mark.parametrize("words,text,message", ROW_CASES)
def test_errors_rows_give_the_message_the_reader_gives(words, text, message):
    assert refusal(text) == message
    assert re.fullmatch(message_pattern(words), message)


def test_files_that_loaded_before_and_their_rows():
    # The README says a form feed in a comment is now refused, and an escape of one is still a character.
    assert re.fullmatch(message_pattern("control character"), refusal(YAML_HEAD + "# \x0c\n"))
    assert loaded(YAML_HEAD + 'note: "\\f\\u0004"\n').widthCm == 200.0


# The two positions the YAML parser keeps, as the README says where they point.
@pytest.mark.parametrize("text,where", [
    ("[" * 500 + "]" * 500, "line 1, column 1"),
    ("[" * 500 + "]" * 500 + "\n\n", "line 3, column 1"),
    ("format: x\nnote: " + "[" * 499 + "]" * 499 + "\nversion: 1\n", f"line 2, column {6 + 2 * 499 + 1}"),
    ("".join("  " * i + "-\n" for i in range(500)), "line 500, column 1000"),
])
def test_bad_file_points_where_the_readme_says(text, where):
    assert refusal(text) == f"ptmap parse error: yaml-cpp: error at {where}: bad file"


@pytest.mark.parametrize("escaped,column", [("q", 15), ("Ü", 15)])
def test_unknown_escape_points_one_byte_into_the_character(escaped, column):
    assert refusal('{"note": "ab\\' + escaped + '"}') == \
        f"ptmap parse error: yaml-cpp: error at line 1, column {column}: unknown escape character: {escaped}"
