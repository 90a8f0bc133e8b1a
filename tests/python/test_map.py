"""corvane.map: the table map, its geometry queries and the map file reader."""

import errno
import json
import math
import os
import pathlib
import random
import re
import subprocess
import sys

import numpy as np
import pytest

import corvane.map as cmap

REPO = pathlib.Path(__file__).resolve().parents[2]
EXAMPLE_SCENE = REPO / "scenes" / "example_table.json"

EXAMPLE = {
    "format": "plaitwork-table-map",
    "version": 1,
    "table": {"widthCm": 200, "heightCm": 100},
    "lines": [
        {"kind": "line", "startX": 10, "startY": 50, "endX": 190, "endY": 50, "widthCm": 2},
        {"kind": "wall", "startX": 100, "startY": 0, "endX": 100, "endY": 30, "widthCm": 3},
    ],
}

EXAMPLE_YAML = """\
format: plaitwork-table-map
version: 1
table:
  widthCm: 200
  heightCm: 100
lines:
  - {kind: line, startX: 10, startY: 50, endX: 190, endY: 50, widthCm: 2}
  - kind: wall
    startX: 100
    startY: 0
    endX: 100
    endY: 30
    widthCm: 3
"""


def is_sentinel(m):
    return (m.widthCm, m.heightCm, [fields(s) for s in m.segments]) == (
        7.0, 9.0, [(cmap.SegmentKind.Wall, 1.0, 2.0, 3.0, 4.0, 5.0)])


def fields(segment):
    return (segment.kind, segment.startX, segment.startY, segment.endX, segment.endY, segment.widthCm)


def sentinel_map():
    m = cmap.WorldMap()
    m.widthCm = 7.0
    m.heightCm = 9.0
    m.segments = [cmap.MapSegment(cmap.SegmentKind.Wall, 1.0, 2.0, 3.0, 4.0, 5.0)]
    return m


def assert_is_example(m):
    assert (m.widthCm, m.heightCm) == (200.0, 100.0)
    assert [fields(s) for s in m.segments] == [
        (cmap.SegmentKind.Line, 10.0, 50.0, 190.0, 50.0, 2.0),
        (cmap.SegmentKind.Wall, 100.0, 100.0, 100.0, 70.0, 3.0),
    ]


def document(**changes):
    """The example document with top-level keys replaced (a value of None removes the key)."""
    doc = json.loads(json.dumps(EXAMPLE))
    for key, value in changes.items():
        if value is None:
            del doc[key]
        else:
            doc[key] = value
    return json.dumps(doc)


def with_segment(**segment):
    return document(lines=[EXAMPLE["lines"][0], segment])


class PathLike:
    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return self.path


# --- the three ways in: each gets the text (str, or bytes as they are), the map it may fill, and a
# temporary folder --------------------------------------------------------------------------------------


def via_parse(text, target, tmp_path):
    target.parse_ptmap(text)
    return target


def written(text, tmp_path):
    """A file holding `text`: bytes as they are, a str in UTF-8."""
    path = tmp_path / "table.json"
    path.write_bytes(text if isinstance(text, bytes) else text.encode())
    return path


def via_method_load(text, target, tmp_path):
    target.load_ptmap(written(text, tmp_path))
    return target


def via_module_load(text, target, tmp_path):
    return cmap.load_ptmap(str(written(text, tmp_path)))


READERS = [via_parse, via_method_load, via_module_load]

# The example written over two lines, as one might by hand; the root's closing brace ends the second.
HEAD = '{"format": "plaitwork-table-map", "version": 1, "table": {"widthCm": 200, "heightCm": 100}'
LINES = '"lines": ' + json.dumps(EXAMPLE["lines"])
EXAMPLE_ON_TWO_LINES = HEAD + ",\n " + LINES + "}\n"


class TestReading:
    @pytest.mark.parametrize("reader", READERS)
    @pytest.mark.parametrize("text", [json.dumps(EXAMPLE), EXAMPLE_YAML], ids=["json", "yaml"])
    def test_example_reads_with_y_flipped(self, reader, text, tmp_path):
        assert_is_example(reader(text, sentinel_map(), tmp_path))

    @pytest.mark.parametrize("reader", READERS)
    @pytest.mark.parametrize("text", [
        json.dumps(EXAMPLE) + "\n\n\n",
        json.dumps(EXAMPLE) + " \t\n  \n",
        json.dumps(EXAMPLE) + "  # drawn by hand\n# the end\n",
        EXAMPLE_ON_TWO_LINES,
        "---\n" + EXAMPLE_YAML + "...\n# after the end marker\n",
        json.dumps(EXAMPLE) + "\r",
        json.dumps(EXAMPLE) + "\r\r\n",
        json.dumps(EXAMPLE) + "\n\r",
        json.dumps(EXAMPLE) + " \r\t\n\r \n\r\r",
        EXAMPLE_YAML + "\r\r\n\r",
        EXAMPLE_YAML + "\t\n",
        EXAMPLE_YAML + "\r\t",
        json.dumps(EXAMPLE) + "\r# the end\n",
        EXAMPLE_YAML + "\r# the end\n",
        json.dumps(EXAMPLE) + "\r\r\n# drawn by hand\r\r\n",
        EXAMPLE_YAML + "\n\n\t \r\n# one\n# two\r\n\t\n",
    ], ids=["blank_lines", "spaces_and_tabs", "comments", "two_lines", "yaml_markers", "lone_cr", "cr_cr_lf",
            "lf_cr", "blanks_in_any_order", "yaml_cr_cr_lf", "yaml_tab_line", "yaml_lone_cr_tab",
            "lone_cr_comment", "yaml_lone_cr_comment", "comment_between_cr_cr_lf", "yaml_mixture"])
    def test_whitespace_comments_and_end_marker_after_the_document(self, reader, text, tmp_path):
        assert_is_example(reader(text, sentinel_map(), tmp_path))

    @pytest.mark.parametrize("make_path", [str, pathlib.Path, lambda p: PathLike(str(p))],
                             ids=["str", "Path", "fspath"])
    def test_paths_may_be_str_or_path_like(self, make_path):
        table = cmap.load_ptmap(make_path(EXAMPLE_SCENE))
        other = cmap.WorldMap()
        other.load_ptmap(make_path(EXAMPLE_SCENE))
        assert [fields(s) for s in other.segments] == [fields(s) for s in table.segments]

    def test_path_of_the_wrong_type_is_a_type_error(self):
        with pytest.raises(TypeError):
            cmap.load_ptmap(42)

    @pytest.mark.parametrize("lines", [None, []], ids=["absent", "empty"])
    def test_table_without_segments(self, lines, tmp_path):
        m = via_parse(document(lines=lines), sentinel_map(), tmp_path)
        assert (m.widthCm, m.heightCm, m.segments) == (200.0, 100.0, [])

    def test_quoted_numbers_and_unknown_keys(self):
        m = cmap.WorldMap()
        m.parse_ptmap(json.dumps({
            "format": "plaitwork-table-map", "version": "1", "note": {"any": [1]},
            "table": {"widthCm": "120.5", "heightCm": 80, "colour": "green"},
            "lines": [{"kind": "line", "startX": "1", "startY": 2, "endX": 3, "endY": "4",
                       "widthCm": 0.5, "label": "a"}],
        }))
        assert m.widthCm == 120.5
        assert [fields(s) for s in m.segments] == [(cmap.SegmentKind.Line, 1.0, 78.0, 3.0, 76.0, 0.5)]

    def test_example_scene_is_a_line_loop_inside_walls(self):
        table = cmap.load_ptmap(EXAMPLE_SCENE)
        assert (table.widthCm, table.heightCm) == (240.0, 160.0)
        loop = table.lines()[:8]
        for this, following in zip(loop, loop[1:] + loop[:1]):
            assert (this.endX, this.endY) == (following.startX, following.startY)
        assert len(table.walls()) == 4 + 4
        # The loop keeps clear of every wall by more than half a robot (9 cm) plus the line width.
        for segment in loop:
            for t in (0.0, 0.25, 0.5, 0.75, 1.0):
                x = segment.startX + t * (segment.endX - segment.startX)
                y = segment.startY + t * (segment.endY - segment.startY)
                assert table.distance_to_nearest_wall(x, y) > 12.0


# --- malformed documents, through every reader ---------------------------------------------------

OWN = "own"          # PtmapParseError with exactly this message
PARSE = "parse"      # PtmapParseError "ptmap parse error: " + the YAML library's text
LIBRARY = "library"  # the YAML library's error: RuntimeError, not PtmapParseError, carrying this text

DEEP = "[" * 50_000

MALFORMED = [
    ("unclosed_object", "{", PARSE, ""),
    ("unclosed_array", '{"format": [1, 2', PARSE, ""),
    ("deeply_nested", DEEP, PARSE, ""),
    ("deeply_nested_objects", '{"a": ' * 50_000, PARSE, ""),
    ("empty", "", OWN, "ptmap root must be an object"),
    ("root_array", "[]", OWN, "ptmap root must be an object"),
    ("root_scalar", '"plaitwork-table-map"', OWN, "ptmap root must be an object"),
    ("format_missing", document(format=None), OWN, "ptmap format must be 'plaitwork-table-map'"),
    ("format_null", document(format=None).replace("{", '{"format": null, ', 1), OWN,
     "ptmap format must be 'plaitwork-table-map'"),
    ("format_case", document(format="Plaitwork-Table-Map"), OWN,
     "ptmap format must be 'plaitwork-table-map'"),
    ("format_number", document(format=1), OWN, "ptmap format must be 'plaitwork-table-map'"),
    ("format_array", document(format=["plaitwork-table-map"]), LIBRARY, "bad conversion"),
    ("version_missing", document(version=None), OWN, "ptmap version must be 1"),
    ("version_2", document(version=2), OWN, "ptmap version must be 1"),
    ("version_null", document(version=None).replace("{", '{"version": null, ', 1), LIBRARY,
     "bad conversion"),
    ("version_fraction", document(version=1.5), LIBRARY, "bad conversion"),
    ("version_object", document(version={"major": 1}), LIBRARY, "bad conversion"),
    ("table_missing", document(table=None), OWN, "ptmap.table missing"),
    ("table_null", document(table=None).replace("{", '{"table": null, ', 1), OWN,
     "ptmap.table missing"),
    ("table_array", document(table=[200, 100]), OWN, "ptmap.table missing"),
    ("width_missing", document(table={"heightCm": 100}), LIBRARY,
     'invalid node; first invalid key: "widthCm"'),
    ("height_missing", document(table={"widthCm": 100}), LIBRARY,
     'invalid node; first invalid key: "heightCm"'),
    ("width_text", document(table={"widthCm": "wide", "heightCm": 100}), LIBRARY, "bad conversion"),
    ("height_array", document(table={"widthCm": 1, "heightCm": [1]}), LIBRARY, "bad conversion"),
    ("lines_object", document(lines={"kind": "line"}), OWN, "ptmap.lines must be an array"),
    ("lines_string", document(lines="none"), OWN, "ptmap.lines must be an array"),
    ("lines_null", document(lines=None).replace("{", '{"lines": null, ', 1), OWN,
     "ptmap.lines must be an array"),
    ("entry_array", document(lines=[[1, 2]]), OWN, "ptmap.lines entry must be an object"),
    ("entry_number", document(lines=[EXAMPLE["lines"][0], 5]), OWN,
     "ptmap.lines entry must be an object"),
    ("kind_capital", with_segment(kind="Wall", startX=0, startY=0, endX=1, endY=1, widthCm=1), OWN,
     "ptmap.lines.kind must be 'line' or 'wall'"),
    ("kind_empty", with_segment(kind="", startX=0, startY=0, endX=1, endY=1, widthCm=1), OWN,
     "ptmap.lines.kind must be 'line' or 'wall'"),
    ("kind_missing", with_segment(startX=0, startY=0, endX=1, endY=1, widthCm=1), LIBRARY,
     'invalid node; first invalid key: "kind"'),
    ("kind_object", with_segment(kind={"a": 1}), LIBRARY, "bad conversion"),
    ("all_coordinates_missing", with_segment(kind="line"), LIBRARY,
     'invalid node; first invalid key: "startY"'),
    ("end_y_named_before_start_x", with_segment(kind="line", startY=1, endX=2, widthCm=1), LIBRARY,
     'invalid node; first invalid key: "endY"'),
    ("start_x_missing", with_segment(kind="wall", startY=1, endY=1, endX=2, widthCm=1), LIBRARY,
     'invalid node; first invalid key: "startX"'),
    ("width_missing_last", with_segment(kind="wall", startX=0, startY=1, endX=2, endY=1), LIBRARY,
     'invalid node; first invalid key: "widthCm"'),
    ("coordinate_null", with_segment(kind="wall", startX=None, startY=1, endX=2, endY=1, widthCm=1),
     LIBRARY, "bad conversion"),
]


class TestMalformedDocuments:
    @pytest.mark.parametrize("reader", READERS)
    @pytest.mark.parametrize("text,outcome,message", [case[1:] for case in MALFORMED],
                             ids=[case[0] for case in MALFORMED])
    def test_refused_with_its_message(self, reader, text, outcome, message, tmp_path):
        with pytest.raises(RuntimeError) as caught:
            reader(text, cmap.WorldMap(), tmp_path)
        error = caught.value
        text_of_error = str(error)
        if outcome == OWN:
            assert type(error) is cmap.PtmapParseError
            assert text_of_error == message
        elif outcome == PARSE:
            assert type(error) is cmap.PtmapParseError
            assert text_of_error.startswith("ptmap parse error: ")
            assert len(text_of_error) > len("ptmap parse error: ")
        else:
            assert type(error) is RuntimeError
            assert message in text_of_error

    # A map file is one document: what follows it is refused with where it begins, before the map
    # changes, whether it is a second object, words or a second YAML document.
    @pytest.mark.parametrize("reader", READERS)
    @pytest.mark.parametrize("text,where", [
        (HEAD + "}\n " + LINES + "\n", "line 2, column 2"),
        (json.dumps(EXAMPLE) + "\n" + json.dumps(EXAMPLE), "line 2, column 1"),
        (json.dumps(EXAMPLE) + " and more\n", f"line 1, column {len(json.dumps(EXAMPLE)) + 2}"),
        (EXAMPLE_YAML + "---\n" + EXAMPLE_YAML, f"line {EXAMPLE_YAML.count(chr(10)) + 1}, column 1"),
        (json.dumps(EXAMPLE) + "\n---\n", "line 2, column 1"),
    ], ids=["brace_before_lines", "two_objects", "words", "yaml_documents", "document_marker"])
    def test_text_after_the_document(self, reader, text, where, tmp_path):
        target = sentinel_map()
        with pytest.raises(cmap.PtmapParseError) as caught:
            reader(text, target, tmp_path)
        assert str(caught.value) == f"ptmap parse error: extra text after the document begins at {where}"
        assert (target.widthCm, len(target.segments)) == (7.0, 1)

    def test_nonexistent_file_names_the_path(self, tmp_path):
        missing = tmp_path / "no" / "table.json"
        expected = f"cannot open ptmap file: {missing}"
        with pytest.raises(cmap.PtmapParseError) as by_function:
            cmap.load_ptmap(missing)
        target = sentinel_map()
        with pytest.raises(cmap.PtmapParseError) as by_method:
            target.load_ptmap(str(missing))
        assert str(by_function.value) == str(by_method.value) == expected
        assert (target.widthCm, len(target.segments)) == (7.0, 1)

    @pytest.mark.parametrize("form", ["function", "method"])
    def test_read_error_names_the_path_and_the_reason(self, form):
        # A process's own memory opens as a regular file, but reading it at offset 0 fails.
        target = sentinel_map()
        with pytest.raises(cmap.PtmapParseError) as caught:
            cmap.load_ptmap("/proc/self/mem") if form == "function" else target.load_ptmap("/proc/self/mem")
        assert str(caught.value) == f"cannot read ptmap file: /proc/self/mem: {os.strerror(errno.EIO)}"
        assert is_sentinel(target)

    # A path that is not UTF-8 reaches the reader as bytes (Python's file system encoding) and comes
    # back in the message with each such byte written as \xNN.
    @pytest.mark.parametrize("problem", ["cannot open", "cannot read"])
    def test_path_that_is_not_utf8_is_written_with_escapes(self, problem, tmp_path):
        path = tmp_path / os.fsdecode(b"table-\xff\xfe.json")
        if problem == "cannot read":
            path.symlink_to("/proc/self/mem")
        target = sentinel_map()
        with pytest.raises(cmap.PtmapParseError) as caught:
            target.load_ptmap(path)
        expected = f"{problem} ptmap file: {tmp_path}/table-\\xff\\xfe.json"
        if problem == "cannot read":
            expected += f": {os.strerror(errno.EIO)}"
        assert str(caught.value) == expected
        assert is_sentinel(target)

    # A child process reads the path, so a reader that blocks on a FIFO or reads a device without
    # end fails the test by its timeout instead of hanging the suite.
    @pytest.mark.parametrize("form", ["cmap.load_ptmap(path)", "cmap.WorldMap().load_ptmap(path)"],
                             ids=["function", "method"])
    @pytest.mark.parametrize("kind", ["directory", "fifo", "device"])
    def test_path_that_is_not_a_regular_file_is_refused_at_once(self, kind, form, tmp_path):
        path = {"directory": tmp_path, "fifo": tmp_path / "table.fifo", "device": pathlib.Path("/dev/zero")}[kind]
        if kind == "fifo":
            os.mkfifo(path)
        program = (f"import corvane.map as cmap\npath = {str(path)!r}\ntry:\n    {form}\n"
                   f"except cmap.PtmapParseError as error:\n    print(error)\n")
        child = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True, timeout=30,
                               check=True)
        assert child.stdout == f"cannot open ptmap file: {path}\n"

    @pytest.mark.parametrize("text", [DEEP, document(format="x"), document(table=None)],
                             ids=["syntax", "format", "table"])
    def test_early_failure_changes_nothing(self, text):
        target = sentinel_map()
        with pytest.raises(cmap.PtmapParseError):
            target.parse_ptmap(text)
        assert (target.widthCm, target.heightCm) == (7.0, 9.0)
        assert [fields(s) for s in target.segments] == [(cmap.SegmentKind.Wall, 1.0, 2.0, 3.0, 4.0, 5.0)]

    # Reading the size is the first change to the map: its segments go, the size read so far stays.
    @pytest.mark.parametrize("reader", [via_parse, via_method_load])
    @pytest.mark.parametrize("table,size", [({"heightCm": 100}, (0.0, 0.0)), ({"widthCm": 200}, (200.0, 0.0))],
                             ids=["width_missing", "height_missing"])
    def test_failure_while_the_size_is_read_keeps_the_size_read_so_far(self, reader, table, size, tmp_path):
        target = sentinel_map()
        with pytest.raises(RuntimeError, match="invalid node"):
            reader(document(table=table), target, tmp_path)
        assert (target.widthCm, target.heightCm, target.segments) == (*size, [])

    def test_late_failure_fills_the_method_map_partly_but_the_function_returns_nothing(self, tmp_path):
        good = EXAMPLE["lines"]
        text = document(lines=[good[0], good[1], {"kind": "hole"}])
        target = sentinel_map()
        with pytest.raises(cmap.PtmapParseError, match="kind must be"):
            target.parse_ptmap(text)
        assert (target.widthCm, target.heightCm) == (200.0, 100.0)
        assert len(target.segments) == 2
        path = tmp_path / "late.json"
        path.write_text(text)
        with pytest.raises(cmap.PtmapParseError, match="kind must be"):
            cmap.load_ptmap(path)


# --- faults yaml-cpp's node tree would hide ---------------------------------------------------------

YAML_HEAD = "format: plaitwork-table-map\nversion: 1\ntable: {widthCm: 200, heightCm: 100}\n"
YAML_TABLE_BLOCK = "format: plaitwork-table-map\nversion: 1\ntable:\n  widthCm: 200\n  heightCm: 100\n"


def position(text, offset):
    """Line and column of text[offset], counted from 1, as the reader's messages give them: a line ends
    at an LF, a CR LF or a lone CR, and a column counts the bytes of the text in UTF-8."""
    lines = re.split("\r\n|\r|\n", text[:offset])
    return f"line {len(lines)}, column {len(lines[-1].encode()) + 1}"


def json_with_pairs(mapping, pairs):
    """A one-line JSON map file with one segment and `pairs` added last to the root, table or segment."""
    def added(m):
        return "".join(", " + pair for pair in pairs) if m == mapping else ""
    return ('{"format": "plaitwork-table-map", "version": 1, "table": {"widthCm": 200, "heightCm": 100'
            + added("table") + '}, "lines": [{"kind": "line", "startX": 10, "startY": 50, "endX": 190, '
            + '"endY": 50, "widthCm": 2' + added("segment") + "}]" + added("root") + "}")


def yaml_with_pairs(mapping, pairs):
    """The same in YAML block style, each added pair on a line of its own."""
    indent = {"root": "", "table": "  ", "segment": "    "}[mapping]

    def added(m):
        return "".join(indent + pair + "\n" for pair in pairs) if m == mapping else ""
    return (YAML_TABLE_BLOCK + added("table") + "lines:\n  - kind: line\n    startX: 10\n    startY: 50\n"
            + "    endX: 190\n    endY: 50\n    widthCm: 2\n" + added("segment") + added("root"))


def assert_is_the_one_segment_map(m):
    assert (m.widthCm, m.heightCm) == (200.0, 100.0)
    assert [fields(s) for s in m.segments] == [(cmap.SegmentKind.Line, 10.0, 50.0, 190.0, 50.0, 2.0)]


class TestKeyWithoutItsColon:
    # In block style a word (or a quoted text, or a flow collection) where a key and its colon belong
    # is a stray word or a file cut off inside its last key, not a key with a null value. Where the
    # file ends with it, the reader says so; elsewhere the YAML parser refuses it with a message of its
    # own, and on the first line it is the whole document.
    @pytest.mark.parametrize("reader", READERS)
    @pytest.mark.parametrize("text,message", [
        (EXAMPLE_YAML + "foo bar baz\n", "a key without its colon at line 14, column 1"),
        (YAML_HEAD + '"quoted"', "a key without its colon at line 4, column 1"),
        (YAML_HEAD + "[1, 2]", "a key without its colon at line 4, column 1"),
        (YAML_HEAD + "lin", "a key without its colon at line 4, column 1"),
        (YAML_TABLE_BLOCK + "  lin", "a key without its colon at line 6, column 3"),
        (EXAMPLE_YAML + "    wid", "a key without its colon at line 14, column 5"),
        (YAML_HEAD.replace("version", "lin\nversion"), "yaml-cpp: error at line 3, column 8: illegal map value"),
        (YAML_HEAD + "lin  # note\n", "yaml-cpp: error at line 4, column 1: end of map not found"),
        (YAML_HEAD + "[1, 2]\n", "yaml-cpp: error at line 4, column 1: end of map not found"),
        ('"quoted"\n' + YAML_HEAD, "extra text after the document begins at line 2, column 1"),
    ], ids=["words_after_the_last_key", "quoted_last_line", "flow_sequence_last_line", "cut_inside_the_last_key",
            "cut_at_the_end_of_the_table_block", "cut_inside_a_segment", "word_before_more_keys",
            "word_before_a_comment", "flow_sequence_before_its_line_end", "quoted_on_the_first_line"])
    def test_refused_with_the_message_for_where_it_stands(self, reader, text, message, tmp_path):
        target = sentinel_map()
        with pytest.raises(cmap.PtmapParseError) as caught:
            reader(text, target, tmp_path)
        assert str(caught.value) == f"ptmap parse error: {message}"
        assert is_sentinel(target)

    @pytest.mark.parametrize("reader", READERS)
    @pytest.mark.parametrize("text", [
        YAML_HEAD + "lin:",
        YAML_HEAD + "lin: 5\n",
        YAML_TABLE_BLOCK + "  lin:",
        YAML_HEAD.replace("100}", "100, lin}"),
        '{"format": "plaitwork-table-map", "version": 1, "lin", "table": {"widthCm": 200, "heightCm": 100}}',
    ], ids=["colon_at_the_end", "colon_and_value", "colon_in_the_table_block", "flow_mapping", "json"])
    def test_keys_with_their_colon_and_flow_keys_without_one_are_ignored(self, reader, text, tmp_path):
        m = reader(text, sentinel_map(), tmp_path)
        assert (m.widthCm, m.heightCm, m.segments) == (200.0, 100.0, [])


DUPLICATES = [
    ("root", "format", '"plaitwork-table-map"'),
    ("root", "version", "1"),
    ("root", "table", '{"widthCm": 7, "heightCm": 7}'),
    ("root", "lines", "[]"),
    ("table", "widthCm", "7"),
    ("table", "heightCm", "7"),
    ("segment", "kind", '"wall"'),
    ("segment", "startX", "7"),
    ("segment", "startY", "7"),
    ("segment", "endX", "7"),
    ("segment", "endY", "7"),
    ("segment", "widthCm", "7"),
]


class TestDuplicateKeys:
    # yaml-cpp keeps the first value of a repeated key and drops the later one without a word.
    @pytest.mark.parametrize("reader", READERS)
    @pytest.mark.parametrize("mapping,key,value", DUPLICATES, ids=[f"{m}_{k}" for m, k, _ in DUPLICATES])
    def test_refused_at_the_second_occurrence_in_json_and_yaml(self, reader, mapping, key, value, tmp_path):
        json_pair, yaml_pair = f'"{key}": {value}', f"{key}: {value}"
        for text, pair in [(json_with_pairs(mapping, [json_pair]), json_pair),
                           (yaml_with_pairs(mapping, [yaml_pair]), yaml_pair)]:
            target = sentinel_map()
            with pytest.raises(cmap.PtmapParseError) as caught:
                reader(text, target, tmp_path)
            assert str(caught.value) == \
                f'ptmap parse error: duplicate key "{key}" at {position(text, text.rindex(pair))}'
            assert is_sentinel(target)

    # A file in UTF-16 or UTF-32 is read as the same text in UTF-8, so a column counts the bytes of that
    # text: "č" two of them, "😀" four.
    @pytest.mark.parametrize("reader", READERS)
    @pytest.mark.parametrize("encoding", ["utf-8", "utf-16", "utf-16-be", "utf-32", "utf-32-be"])
    def test_positions_count_the_bytes_of_the_text_in_utf8(self, reader, encoding, tmp_path):
        text = '{"format": "plaitwork-table-map",\n "note": "č😀", "version": 1, "version": 1}'
        with pytest.raises(cmap.PtmapParseError) as caught:
            reader(text.encode(encoding), cmap.WorldMap(), tmp_path)
        assert str(caught.value) == 'ptmap parse error: duplicate key "version" at line 2, column 34'

    @pytest.mark.parametrize("reader", READERS)
    @pytest.mark.parametrize("mapping,key", [
        ("root", "note"), ("root", "widthCm"), ("table", "note"), ("table", "kind"), ("segment", "note"),
        ("segment", "heightCm"),
    ])
    def test_keys_not_read_where_they_stand_may_repeat(self, reader, mapping, key, tmp_path):
        for text in [json_with_pairs(mapping, [f'"{key}": 1', f'"{key}": 2']),
                     yaml_with_pairs(mapping, [f"{key}: 1", f"{key}: 2"])]:
            assert_is_the_one_segment_map(reader(text, sentinel_map(), tmp_path))


# --- line ends and encodings ---------------------------------------------------------------------------

# Every form of a map file: UTF-8, UTF-16 and UTF-32 in both byte orders, each with its byte order mark
# and without one. Without a mark the reader tells them apart by the NUL bytes around the first
# character, which is ASCII in every file here.
FORMS = [(codec, mark) for codec in ["utf-8", "utf-16-le", "utf-16-be", "utf-32-le", "utf-32-be"]
         for mark in (False, True)]
FORM_IDS = [codec + ("_with_mark" if mark else "") for codec, mark in FORMS]


def encoded(text, codec, mark):
    return (("\ufeff" if mark else "") + text).encode(codec)


def with_line_ends(text, line_ends):
    """`text` with its LFs replaced by `line_ends` in turn."""
    pieces = text.split("\n")
    return "".join(piece + line_ends[i % len(line_ends)] for i, piece in enumerate(pieces[:-1])) + pieces[-1]


def read_by_json(text):
    """The size and the segments of a map file as Python's json reads it, in single precision, y flipped."""
    doc = json.loads(text)
    width, height = (np.float32(doc["table"][key]) for key in ("widthCm", "heightCm"))
    kinds = {"line": cmap.SegmentKind.Line, "wall": cmap.SegmentKind.Wall}

    def segment(s):
        x0, y0, x1, y1, w = (np.float32(s[key]) for key in ("startX", "startY", "endX", "endY", "widthCm"))
        return kinds[s["kind"]], float(x0), float(height - y0), float(x1), float(height - y1), float(w)
    return float(width), float(height), [segment(s) for s in doc.get("lines", [])]


def read_by_the_reader(data):
    m = cmap.WorldMap()
    m.parse_ptmap(data)
    return m.widthCm, m.heightCm, [fields(s) for s in m.segments]


WALL = {"kind": "wall", "startX": 100, "startY": 0, "endX": 100, "endY": 30, "widthCm": 3}
LINE = {"kind": "line", "startX": 10, "startY": 50, "endX": 190, "endY": 50, "widthCm": 2}
WALL_FLOW = "{kind: wall, startX: 100, startY: 0, endX: 100, endY: 30, widthCm: 3}"
LINE_FLOW = "{kind: line, startX: 10, startY: 50, endX: 190, endY: 50, widthCm: 2}"
FORMAT_AND_VERSION = "format: plaitwork-table-map\nversion: 1\n"
TABLE_FLOW = "table: {widthCm: 200, heightCm: 100}"
BLOCK_TABLE_LAST = FORMAT_AND_VERSION + "table:\n  widthCm: 200\n  heightCm: 100"  # no line end after it

# Files that a lone CR used to cut short (a key or an item behind it was lost), or that it made fail,
# each with the segments it holds.
LONE_CR_CASES = [
    ("json_lone_cr_before_lines",
     '{"format": "plaitwork-table-map", "version": 1, "table": {"widthCm": 200, "heightCm": 100},\r"lines": ['
     + json.dumps(WALL) + "]}", [WALL]),
    ("comment_and_lone_cr_before_lines", FORMAT_AND_VERSION + TABLE_FLOW + f" # size\rlines: [{WALL_FLOW}]",
     [WALL]),
    ("lf_cr_before_lines", FORMAT_AND_VERSION + TABLE_FLOW + f"\n\rlines: [{WALL_FLOW}]", [WALL]),
    ("crlf_file_with_one_extra_cr",
     with_line_ends(FORMAT_AND_VERSION + TABLE_FLOW + f"\n\rlines: [{WALL_FLOW}]\n", ["\r\n"]), [WALL]),
    ("block_item_behind_a_comment",
     FORMAT_AND_VERSION + TABLE_FLOW + f"\nlines:\n  - {WALL_FLOW} # first\r  - {LINE_FLOW}\n", [WALL, LINE]),
    ("flow_item_behind_a_comment",
     FORMAT_AND_VERSION + TABLE_FLOW + f"\nlines: [ # all\r  {WALL_FLOW},\n  {LINE_FLOW}]", [WALL, LINE]),
    ("comment_line_first", "# my table\r" + FORMAT_AND_VERSION + TABLE_FLOW + f"\nlines: [{LINE_FLOW}]\n",
     [LINE]),
    ("end_marker_after_a_lone_cr", BLOCK_TABLE_LAST + "\r...\r", []),
    ("json_line_with_a_lone_cr_after_it", document(lines=[WALL]) + "\r", [WALL]),
    ("comment_between_lone_crs_after_a_block", BLOCK_TABLE_LAST + "\r# c\r", []),
    ("tab_line_after_a_block", BLOCK_TABLE_LAST + "\n\t\n", []),
]

# The example over several lines, in JSON and in YAML with comments, a comment line first and an end
# marker, each with the line ends given.
EXAMPLE_LINES = {
    "json": json.dumps(EXAMPLE, indent=2) + "\n",
    "yaml": "# drawn by hand\n" + EXAMPLE_YAML.replace("widthCm: 2}", "widthCm: 2}  # the line")
            + "...\n# after the end marker\n",
}
# In the mixture no lone CR comes right before an LF, which would make one line end of the two.
LINE_ENDS = {"lf": ["\n"], "crlf": ["\r\n"], "lone_cr": ["\r"], "mixed": ["\n", "\r", "\r\n"]}

SEEDED_MAPS = 500
WHITESPACE = [" ", "\t", "\n", "\r\n", "\r"]


# Characters of the notes in random maps. Python's json writes each one above U+FFFF as an escaped pair
# of UTF-16 halves, a control character as an escape, and every character from U+007F on as \uXXXX.
NOTE_CHARACTERS = ["😀", "𝄞", "\U0010FFFF", "\x00", "\x04", "\x0c", "\x1f", "\x7f", "é", '"', "\\", "\n", "a"]


def random_map(rng):
    """A map file's document with a random size and segments, its keys in random order, and notes (keys
    the reader ignores) whose names and values hold escapes."""
    def number():
        return rng.choice([rng.randint(-50, 400), round(rng.uniform(-50, 400), 3)])

    def note():
        return "".join(rng.choice(NOTE_CHARACTERS) for _ in range(rng.randrange(1, 6)))

    def shuffled(pairs):
        pairs = list(pairs.items()) + [("note " + note(), rng.choice([note(), [note()]]))
                                       for _ in range(rng.randrange(3))]
        rng.shuffle(pairs)
        return dict(pairs)

    segments = [shuffled({"kind": rng.choice(["line", "wall"]), "startX": number(), "startY": number(),
                          "endX": number(), "endY": number(), "widthCm": number()})
                for _ in range(rng.randrange(6))]
    table = shuffled({"widthCm": number(), "heightCm": number()})
    doc = {"format": "plaitwork-table-map", "version": 1, "table": table}
    if segments or rng.random() < 0.5:
        doc["lines"] = segments
    return shuffled(doc)


def spaced_json(value, rng):
    """`value` as JSON with random whitespace between its tokens: spaces, tabs and line ends of every kind,
    but between a key and its colon only spaces and tabs, as YAML has it."""
    def gap():
        return "".join(rng.choice(WHITESPACE) for _ in range(rng.randrange(3)))

    def blanks():
        return "".join(rng.choice(" \t") for _ in range(rng.randrange(2)))

    def written(v):
        if isinstance(v, dict):
            pairs = [json.dumps(key) + blanks() + ":" + gap() + written(item) + gap() for key, item in v.items()]
            return "{" + gap() + ("," + gap()).join(pairs) + "}"
        if isinstance(v, list):
            return "[" + gap() + ("," + gap()).join(written(item) + gap() for item in v) + "]"
        return json.dumps(v)

    return gap() + written(value) + gap()


def seeded_json_maps(count, seed=2612):
    rng = random.Random(seed)
    return [spaced_json(random_map(rng), rng) for _ in range(count)]


class TestLineEndsAndEncodings:
    # A lone CR ends a line as an LF and a CR LF do, in the document as after it: it hides no key and no
    # item behind a comment, and it makes no valid file fail.
    @pytest.mark.parametrize("codec,mark", FORMS, ids=FORM_IDS)
    @pytest.mark.parametrize("text,lines", [case[1:] for case in LONE_CR_CASES],
                             ids=[case[0] for case in LONE_CR_CASES])
    def test_files_with_lone_crs_load_whole(self, text, lines, codec, mark):
        expected = read_by_json(json.dumps({"table": {"widthCm": 200, "heightCm": 100}, "lines": lines}))
        assert read_by_the_reader(encoded(text, codec, mark)) == expected

    @pytest.mark.parametrize("codec,mark", FORMS, ids=FORM_IDS)
    @pytest.mark.parametrize("line_ends", LINE_ENDS.values(), ids=LINE_ENDS.keys())
    @pytest.mark.parametrize("example", EXAMPLE_LINES.values(), ids=EXAMPLE_LINES.keys())
    def test_every_line_end_in_every_encoding(self, example, line_ends, codec, mark, tmp_path):
        data = encoded(with_line_ends(example, line_ends), codec, mark)
        assert_is_example(via_module_load(data, None, tmp_path))

    # A key behind a comment and a lone CR is a key of the mapping, on a line of its own: given twice, it
    # is refused there.
    @pytest.mark.parametrize("codec,mark", FORMS, ids=FORM_IDS)
    def test_a_key_behind_a_comment_and_a_lone_cr_is_a_duplicate_where_it_stands(self, codec, mark):
        text = YAML_TABLE_BLOCK + ("lines:\n  - kind: wall\n    startX: 100 # x\r    startX: 5\n    startY: 0\n"
                                   "    endX: 100\n    endY: 30\n    widthCm: 3\n")
        with pytest.raises(cmap.PtmapParseError) as caught:
            read_by_the_reader(encoded(text, codec, mark))
        assert str(caught.value) == \
            f'ptmap parse error: duplicate key "startX" at {position(text, text.rindex("startX: 5"))}'

    # A text refused in UTF-8 with LF line ends is refused with the same error and message, positions
    # included, with line ends of any kind and in every form.
    @pytest.mark.parametrize("text,error,message", [
        (BLOCK_TABLE_LAST.replace("version: 1\n", "version: 1\n\t\n"), cmap.PtmapParseError,
         "ptmap parse error: yaml-cpp: error at line 3, column 1: illegal tab when looking for indentation"),
        (BLOCK_TABLE_LAST + "\n\t\nlines: []\n", cmap.PtmapParseError,
         "ptmap parse error: yaml-cpp: error at line 6, column 1: illegal tab when looking for indentation"),
        (YAML_HEAD + "lin\n# note\n", cmap.PtmapParseError,
         "ptmap parse error: yaml-cpp: error at line 4, column 1: end of map not found"),
        (YAML_HEAD + "lin", cmap.PtmapParseError,
         "ptmap parse error: a key without its colon at line 4, column 1"),
        (document() + "\n\nwords\n", cmap.PtmapParseError,
         "ptmap parse error: extra text after the document begins at line 3, column 1"),
        ('{"format": "plaitwork-table-map",\n "version": 1,\n "version": 1}', cmap.PtmapParseError,
         'ptmap parse error: duplicate key "version" at line 3, column 2'),
        ('{"format": "plaitwork-table-map",\n "version": 1,\n "table": {"widthCm": "wide", "heightCm": 100}}',
         RuntimeError, "yaml-cpp: error at line 3, column 23: bad conversion"),
        ('{"note":\n  "C:\\Ürsula"}', cmap.PtmapParseError,
         "ptmap parse error: yaml-cpp: error at line 2, column 8: unknown escape character: Ü"),
    ], ids=["tab_line_after_a_value", "tab_line_before_the_last_key", "word_before_a_comment_line",
            "key_without_its_colon", "text_after_the_document", "duplicate_key", "bad_conversion",
            "unknown_escape"])
    def test_refused_texts_are_refused_alike_in_every_form(self, text, error, message):
        for line_ends in LINE_ENDS.values():
            for codec, mark in FORMS:
                with pytest.raises(RuntimeError) as caught:
                    read_by_the_reader(encoded(with_line_ends(text, line_ends), codec, mark))
                assert (type(caught.value), str(caught.value)) == (error, message), (line_ends, codec, mark)

    # Valid JSON, with lone CRs among its whitespace, loads what Python's json reads, in every form.
    @pytest.mark.parametrize("codec,mark", FORMS, ids=FORM_IDS)
    def test_seeded_json_maps_load_as_json_reads_them(self, codec, mark):
        failures = []
        for text in seeded_json_maps(SEEDED_MAPS):
            try:
                if read_by_the_reader(encoded(text, codec, mark)) != read_by_json(text):
                    failures.append((text, "loaded otherwise"))
            except RuntimeError as error:
                failures.append((text, str(error)))
        assert not failures, f"{len(failures)} of {SEEDED_MAPS} maps, the first: {failures[0]}"

    # Text that is not UTF-16 or UTF-32 after all is refused where it stops being so.
    @pytest.mark.parametrize("data,message", [
        (encoded('{"a": 1}', "utf-16-le", True) + b"\x00", "invalid UTF-16LE text at byte 18"),
        (encoded('{"', "utf-16-be", False) + b"\xdc\x00" + encoded("}", "utf-16-be", False),
         "invalid UTF-16BE text at byte 4"),
        (encoded("{", "utf-32-le", False) + b"\x00\x00\x11\x00" + encoded("}", "utf-32-le", False),
         "invalid UTF-32LE text at byte 4"),
    ], ids=["odd_byte_at_the_end", "lone_low_surrogate", "beyond_u10ffff"])
    def test_malformed_utf16_or_utf32_is_refused_at_its_byte(self, data, message, tmp_path):
        target = sentinel_map()
        with pytest.raises(cmap.PtmapParseError) as caught:
            via_method_load(data, target, tmp_path)
        assert str(caught.value) == f"ptmap parse error: {message}"
        assert is_sentinel(target)


# --- every message reaches Python as text -------------------------------------------------------------


class TestMessagesAreText:
    # yaml-cpp's message for a backslash that begins no escape quotes the byte after it. A character
    # of several bytes is quoted whole; a byte that is not UTF-8 (a Latin-1 file) comes as \xNN.
    @pytest.mark.parametrize("reader", READERS)
    @pytest.mark.parametrize("data,quoted", [
        ('{"note": "C:\\Ürsula"}'.encode(), "Ü"),
        ('{"note": "C:\\€"}'.encode(), "€"),
        ('{"note": "C:\\𝄞"}'.encode(), "𝄞"),
        ('\ufeff{"note": "C:\\Ürsula"}'.encode(), "Ü"),
        ('{"note": "C:\\Ürsula"}'.encode("latin-1"), "\\xdc"),
        (b'{"note": "C:\\\xc3\xc3"}', "\\xc3"),
    ], ids=["two_bytes", "three_bytes", "four_bytes", "byte_order_mark", "latin1", "broken_utf8"])
    def test_syntax_error_near_a_character_that_is_not_ascii(self, reader, data, quoted, tmp_path):
        with pytest.raises(cmap.PtmapParseError) as caught:
            reader(data, cmap.WorldMap(), tmp_path)
        message = str(caught.value)
        assert message.startswith("ptmap parse error: ")
        assert message.endswith(": " + quoted)
        message.encode("utf-8")  # no lone surrogates


# --- the Python face of the map types ------------------------------------------------------------


class TestTypes:
    def test_exception_is_a_runtime_error(self):
        assert issubclass(cmap.PtmapParseError, RuntimeError)

    def test_segment_kind_codes(self):
        assert int(cmap.SegmentKind.Line) == 0
        assert int(cmap.SegmentKind.Wall) == 1

    def test_map_segment_constructors_and_float_fields(self):
        assert fields(cmap.MapSegment()) == (cmap.SegmentKind.Line, 0.0, 0.0, 0.0, 0.0, 0.0)
        s = cmap.MapSegment(kind=cmap.SegmentKind.Wall, startX=1, startY=2, endX=3, endY=4, widthCm=0.1)
        assert fields(s)[:5] == (cmap.SegmentKind.Wall, 1.0, 2.0, 3.0, 4.0)
        assert s.widthCm == pytest.approx(0.1, abs=1e-8) and s.widthCm != 0.1  # stored as float32
        s.endY = 9
        s.kind = cmap.SegmentKind.Line
        assert (s.kind, s.endY) == (cmap.SegmentKind.Line, 9.0)
        with pytest.raises(TypeError):
            s.startX = "1"

    def test_segments_are_copies_and_assignable(self):
        m = cmap.WorldMap()
        assert (m.widthCm, m.heightCm, m.segments) == (0.0, 0.0, [])
        m.segments = [cmap.MapSegment(cmap.SegmentKind.Line, 0, 0, 10, 0, 1)]
        m.segments[0].startX = 99
        assert m.segments[0].startX == 0.0
        with pytest.raises(TypeError):
            m.segments = [1, 2]
        assert len(m.segments) == 1


class TestGeometry:
    @pytest.fixture
    def table(self):
        m = cmap.WorldMap()
        m.widthCm, m.heightCm = 200.0, 100.0
        m.segments = [cmap.MapSegment(cmap.SegmentKind.Line, 0, 10, 100, 10, 1.0),
                      cmap.MapSegment(cmap.SegmentKind.Wall, 50, 40, 50, 60, 3.0)]
        return m

    def test_lines_and_walls(self, table):
        assert [fields(s) for s in table.lines()] == [(cmap.SegmentKind.Line, 0.0, 10.0, 100.0, 10.0, 1.0)]
        assert [fields(s) for s in table.walls()] == [
            (cmap.SegmentKind.Wall, 50.0, 40.0, 50.0, 60.0, 3.0),
            (cmap.SegmentKind.Wall, 0.0, 0.0, 200.0, 0.0, 0.0),
            (cmap.SegmentKind.Wall, 200.0, 0.0, 200.0, 100.0, 0.0),
            (cmap.SegmentKind.Wall, 200.0, 100.0, 0.0, 100.0, 0.0),
            (cmap.SegmentKind.Wall, 0.0, 100.0, 0.0, 0.0, 0.0),
        ]

    @pytest.mark.parametrize("x,y,on_line,on_wall", [
        (50, 10.75, True, False),   # line tolerance is max(half width, 0.75)
        (50, 10.76, False, False),
        (51.5, 50, False, True),    # wall tolerance is half its width
        (51.51, 50, False, False),
        (120, 0.4, False, True),    # table edge
        (50, 9.5, True, False),
    ])
    def test_point_queries(self, table, x, y, on_line, on_wall):
        assert table.is_on_line(x, y) is on_line
        assert table.is_on_black_line(x, y) is on_line
        assert table.is_on_wall(x, y) is on_wall

    def test_distances(self, table):
        assert table.distance_to_nearest_line(103, 14) == 5.0
        assert table.distance_to_nearest_wall(45, 50) == 5.0
        assert table.distance_to_nearest_wall(150, 30) == 30.0
        assert math.isinf(cmap.WorldMap().distance_to_nearest_line(1, 2))
        assert math.isinf(cmap.WorldMap().distance_to_nearest_wall(1, 2))


class TestLoadFromDict:
    def test_fills_with_y_flipped(self):
        m = sentinel_map()
        m.load_from_dict(200, 100, [dict(e) for e in EXAMPLE["lines"]])
        assert_is_example(m)

    def test_bad_kind_keeps_size_and_earlier_entries(self):
        m = sentinel_map()
        entries = [dict(EXAMPLE["lines"][0]), dict(EXAMPLE["lines"][1], kind="Line"), dict(EXAMPLE["lines"][1])]
        with pytest.raises(cmap.PtmapParseError) as caught:
            m.load_from_dict(200, 100, entries)
        assert str(caught.value) == "ptmap.lines.kind must be 'line' or 'wall'"
        assert (m.widthCm, m.heightCm, len(m.segments)) == (200.0, 100.0, 1)

    @pytest.mark.parametrize("entry,error", [
        ({"kind": "line", "startX": 0, "startY": 0, "endX": 1, "widthCm": 1}, KeyError),
        ({"kind": "line", "startX": "0", "startY": 0, "endX": 1, "endY": 1, "widthCm": 1}, TypeError),
        ({"kind": 1, "startX": 0, "startY": 0, "endX": 1, "endY": 1, "widthCm": 1}, TypeError),
        ([("kind", "line")], TypeError),
    ], ids=["missing_key", "text_number", "kind_not_str", "not_a_dict"])
    def test_malformed_entry_changes_nothing(self, entry, error):
        m = sentinel_map()
        with pytest.raises(error):
            m.load_from_dict(200, 100, [dict(EXAMPLE["lines"][0]), entry])
        assert (m.widthCm, m.heightCm, len(m.segments)) == (7.0, 9.0, 1)

    def test_missing_key_is_named(self):
        with pytest.raises(KeyError, match="endY"):
            cmap.WorldMap().load_from_dict(10, 10, [{"kind": "wall", "startY": 1}])


class TestFileCutOffInsideItsLastKey:
    # What the cut-off key was decides the message: a bare word is the reader's key without its colon;
    # a quoted text that never closes, or a list or mapping that never closes, is yaml-cpp's own fault,
    # found where the text runs out (a flow collection's at column 1 of the line the file ends on).
    @pytest.mark.parametrize("reader", READERS)
    @pytest.mark.parametrize("text,message", [
        (YAML_TABLE_BLOCK + "lines", "a key without its colon at line 6, column 1"),
        (YAML_HEAD + '"lin', "yaml-cpp: error at line 4, column 5: illegal EOF in scalar"),
        (YAML_HEAD + "'lin", "yaml-cpp: error at line 4, column 5: illegal EOF in scalar"),
        (EXAMPLE_YAML + '    "wid', "yaml-cpp: error at line 14, column 9: illegal EOF in scalar"),
        ('{"format": "plaitwork-table-map", "lin', "yaml-cpp: error at line 1, column 39: illegal EOF in scalar"),
        (YAML_HEAD + "[lin", "yaml-cpp: error at line 4, column 1: end of sequence flow not found"),
        (YAML_HEAD + "{lin", "yaml-cpp: error at line 4, column 1: end of map flow not found"),
        (YAML_TABLE_BLOCK + "  [lin", "yaml-cpp: error at line 6, column 1: end of sequence flow not found"),
        (YAML_HEAD + "{\n  lin\n", "yaml-cpp: error at line 6, column 1: end of map flow not found"),
    ], ids=["bare_word", "double_quoted", "single_quoted", "quoted_in_a_segment", "quoted_in_json",
            "flow_sequence", "flow_mapping", "flow_sequence_in_the_table_block", "flow_mapping_over_lines"])
    def test_refused_with_the_message_for_what_was_cut(self, reader, text, message, tmp_path):
        target = sentinel_map()
        with pytest.raises(cmap.PtmapParseError) as caught:
            reader(text, target, tmp_path)
        assert str(caught.value) == f"ptmap parse error: {message}"
        assert is_sentinel(target)


# --- control characters, text left open, escaped UTF-16 halves, aliases, directives -------------------

def outcome_in_every_form(text, line_ends=("\n",)):
    """What reading `text` gives, the same in every form the reader takes and with each of `line_ends`:
    the map's size and segments, or the type and message of the error."""
    outcomes = set()
    for ends in line_ends:
        for codec, mark in FORMS:
            try:
                outcomes.add(repr(read_by_the_reader(encoded(with_line_ends(text, [ends]), codec, mark))))
            except RuntimeError as error:
                outcomes.add((type(error).__name__, str(error)))
    assert len(outcomes) == 1, outcomes
    return outcomes.pop()


def refused_in_every_form(text, line_ends=("\n",)):
    outcome = outcome_in_every_form(text, line_ends)
    assert outcome[0] == "PtmapParseError", outcome
    return outcome[1].removeprefix("ptmap parse error: ")


def eof_in_scalar_at(text):
    """yaml-cpp's message for a text that ends inside a quoted text, just past its last character."""
    end = len(text.rstrip(" \t\r\n"))
    return f"yaml-cpp: error at {position(text, end)}: illegal EOF in scalar"


ALL_LINE_ENDS = ("\n", "\r\n", "\r")
CONTROL_CHARACTERS = [chr(c) for c in [*range(0x00, 0x09), 0x0B, 0x0C, *range(0x0E, 0x20)]]
ONE_SEGMENT_YAML = YAML_HEAD + "lines: [{kind: wall, startX: 1, startY: 2, endX: 3, endY: 4, widthCm: 5}]\n"

# Where a control character may stand, each with the text holding it.
CONTROL_PLACES = {
    "line_start": lambda c: YAML_HEAD + c + "lines: []\n",
    "inside_a_value": lambda c: YAML_HEAD.replace("plaitwork", "plait" + c + "work"),
    "inside_a_comment": lambda c: YAML_HEAD + "# drawn " + c + "by hand\n",
    "last_character": lambda c: document() + c,
}


class TestControlCharacters:
    @pytest.mark.parametrize("place", CONTROL_PLACES.values(), ids=CONTROL_PLACES.keys())
    @pytest.mark.parametrize("character", CONTROL_CHARACTERS, ids=[f"U+{ord(c):04X}" for c in CONTROL_CHARACTERS])
    def test_refused_where_it_stands(self, character, place):
        text = place(character)
        assert refused_in_every_form(text, ALL_LINE_ENDS) == \
            f"control character U+{ord(character):04X} at {position(text, text.index(character))}"

    # yaml-cpp ended the document silently at a U+0004 that begins a line, read a NUL in a plain text as a
    # backslash, and loaded a form feed in a comment; its messages pointed past the end of the file.
    @pytest.mark.parametrize("text,message", [
        (ONE_SEGMENT_YAML.replace("lines", "\x04lines"), "U+0004 at line 4, column 1"),
        (YAML_HEAD + "lines: [{kind: li\x00x6Ee, startX: 1, startY: 2, endX: 3, endY: 4, widthCm: 5}]\n",
         "U+0000 at line 4, column 18"),
        (YAML_HEAD.replace("plaitwork-", "plaitwork\x00x2D"), "U+0000 at line 1, column 18"),
        ("# \x0c\n" + ONE_SEGMENT_YAML, "U+000C at line 1, column 3"),
        ('{"lin\x04', "U+0004 at line 1, column 6"),
        (YAML_HEAD + "note: x\x00\n", "U+0000 at line 4, column 8"),
        ("ab\x00{}", "U+0000 at line 1, column 3"),
    ], ids=["u0004_at_a_line_start", "nul_as_a_backslash", "nul_in_the_format", "form_feed_in_a_comment",
            "at_the_end", "nul_before_a_line_end", "nul_after_two_characters"])
    def test_cases_that_loaded_or_pointed_elsewhere(self, text, message):
        assert refused_in_every_form(text, ALL_LINE_ENDS) == "control character " + message

    # The check runs right after decoding: its message wins over every fault that parsing would find.
    @pytest.mark.parametrize("text", [
        '{"a": ]\x01', '{"a": "open\x01', document() + "\nwords\x01", '{"version": 1, "version": 1}\x01',
        '{"a": "\\ud800", "b": "\x01"}', document(format="x") + "\x01",
    ], ids=["syntax_error", "open_quoted_text", "text_after_the_document", "duplicate_key", "lone_half",
            "wrong_format"])
    def test_wins_over_every_later_fault(self, text):
        assert refused_in_every_form(text).startswith("control character U+0001 at ")

    def test_a_broken_encoding_wins_over_it(self):
        data = encoded('{"a": "\x01"}', "utf-16-le", True) + b"\x00"
        with pytest.raises(cmap.PtmapParseError, match="^ptmap parse error: invalid UTF-16LE text at byte 22$"):
            read_by_the_reader(data)

    # Tab, line ends, characters from U+007F on and escapes of control characters keep today's meaning.
    @pytest.mark.parametrize("note", ['"\\u0004\\u0000\\x1f\\f\\b"', '"\x7f\u0085\u00a0"', '"a\tb"', "'\x7f'"])
    def test_what_is_no_control_character_loads(self, note):
        text = ONE_SEGMENT_YAML + f"note: {note}\n"
        assert outcome_in_every_form(text, ALL_LINE_ENDS) == \
            repr((200.0, 100.0, [(cmap.SegmentKind.Wall, 1.0, 98.0, 3.0, 96.0, 5.0)]))

    # Without a byte order mark, NUL bytes among the first bytes make a file UTF-16 or UTF-32 as before;
    # the check then reads the decoded text.
    @pytest.mark.parametrize("data,message", [
        (b"\x00\x00", "ptmap parse error: control character U+0000 at line 1, column 1"),
        (b"\x00{}", "ptmap parse error: invalid UTF-16BE text at byte 2"),
        (b"{\x00}", "ptmap parse error: invalid UTF-16LE text at byte 2"),
        (b"{\x00}\x00", "ptmap format must be 'plaitwork-table-map'"),
        (b"a\x00\x00\x00", "ptmap root must be an object"),
        (b"a\x00\x00\x00\x00\x00\x00\x00", "ptmap parse error: control character U+0000 at line 1, column 2"),
        (b"ab\x00", "ptmap parse error: control character U+0000 at line 1, column 3"),
    ], ids=["utf16be_nul", "utf16be_odd", "utf16le_odd", "utf16le_braces", "utf32le_word", "utf32le_nul",
            "utf8"])
    def test_nul_among_the_first_two_characters_gets_what_detection_gives(self, data, message):
        with pytest.raises(cmap.PtmapParseError) as caught:
            read_by_the_reader(data)
        assert str(caught.value) == message


JSON_HEAD = '{"format": "plaitwork-table-map", "version": 1, '

# Files that end inside a quoted text, or inside an escape of one, each with what it gets: mostly
# yaml-cpp's "illegal EOF in scalar" just past its last character that is not a blank or a line end.
LEFT_OPEN = [
    ("double_quoted_last_line", YAML_HEAD + 'note: "abc\n', None),
    ("single_quoted_last_line", YAML_HEAD + "note: 'abc\n", None),
    ("swallows_the_next_key", 'format: plaitwork-table-map\nnote: "abc\nversion: 1\n', None),
    ("quote_of_quotes_is_no_end", YAML_HEAD + "note: 'it''\n", None),
    ("yaml_key", YAML_HEAD + '"lin\n', None),
    ("json_key", JSON_HEAD + '"lin\n', None),
    ("cut_key", '{"lin', None),
    ("cut_key_and_blanks", '{"lin  ', None),
    ("cut_key_blanks_and_lines", '{"lin \t\n\n \n', None),
    ("just_the_quote", JSON_HEAD + '"note": "', None),
    ("in_an_escape", '{"lin\\', None),
    ("in_a_hex_escape", JSON_HEAD + '"note": "\\x4', None),
    ("in_a_u_escape", JSON_HEAD + '"note": "\\u00', None),
    ("in_a_long_u_escape", JSON_HEAD + '"note": "\\U0001F6', None),
    ("after_a_high_half", JSON_HEAD + '"note": "\\ud83d', None),
    ("after_a_high_half_and_a_backslash", JSON_HEAD + '"note": "\\ud83d\\', None),
    ("inside_the_low_half", JSON_HEAD + '"note": "\\ud83d\\ude0', None),
    ("after_a_pair", JSON_HEAD + '"note": "\\ud83d\\ude00\n', None),
    ("after_a_duplicate_key", '{"version": 1, "version": 1, "note": "abc', None),
    # A fault before the end keeps its own message.
    ("flow_end_before", '{"a": ]\n"b": "lin', "yaml-cpp: error at line 1, column 7: illegal flow end"),
    ("document_marker_inside", YAML_HEAD + 'note: "abc\n---\nmore\n',
     "yaml-cpp: error at line 5, column 1: illegal document indicator in scalar"),
    ("end_marker_last_inside", YAML_HEAD + 'note: "abc\n...\n',
     "yaml-cpp: error at line 5, column 1: illegal document indicator in scalar"),
    ("lone_half_before", JSON_HEAD + '"note": "\\udc00 abc', "invalid surrogate escape \\udc00 at line 1, column 58"),
    ("high_half_and_another_escape", JSON_HEAD + '"note": "\\ud83d\\x4',
     "invalid surrogate escape \\ud83d at line 1, column 58"),
    ("unknown_escape_before", JSON_HEAD + '"note": "\\q abc', "yaml-cpp: error at line 1, column 60: "
                                                            "unknown escape character: q"),
]


class TestTextLeftOpenAtTheEnd:
    @pytest.mark.parametrize("text,message", [case[1:] for case in LEFT_OPEN], ids=[case[0] for case in LEFT_OPEN])
    def test_refused_as_cut_off(self, text, message):
        assert refused_in_every_form(text, ALL_LINE_ENDS) == (message or eof_in_scalar_at(text))

    # Only a quote that begins a quoted text counts: one in a plain text, a comment or a block text is a
    # character, and two quotes in a single-quoted text are one.
    @pytest.mark.parametrize("line", [
        "note: don't\n", 'note: a"b\n', "note: it's\n  \"more\n", '# say "hi\n', "note: |\n  \"quoted\n  'single\n",
        "note: >\n  don't\n", "note: 'it''s'\n", 'note: "a\\"b"  # "\n', "note: [don't, a\"b]\n",
    ], ids=["apostrophe", "quote", "plain_over_two_lines", "comment", "literal_block", "folded_block",
            "quoted_quote", "escaped_quote", "flow_sequence"])
    def test_quotes_that_begin_no_quoted_text_load(self, line):
        assert outcome_in_every_form(ONE_SEGMENT_YAML + line, ALL_LINE_ENDS) == \
            repr((200.0, 100.0, [(cmap.SegmentKind.Wall, 1.0, 98.0, 3.0, 96.0, 5.0)]))

    # Text after the document is refused where it begins, before anything inside it is read.
    @pytest.mark.parametrize("after", ['"abc', '"\\ud800', '"\\', "'abc\n", '{"a": ]', "]", '"a\n---\n'],
                             ids=["open", "lone_half", "open_escape", "single_quoted", "syntax_error", "flow_end",
                                  "document_marker"])
    def test_text_after_the_document_is_not_read(self, after):
        assert refused_in_every_form(document() + "\n\n" + after, ALL_LINE_ENDS) == \
            "extra text after the document begins at line 3, column 1"


def one_segment_map():
    return repr((200.0, 100.0, [(cmap.SegmentKind.Line, 10.0, 50.0, 190.0, 50.0, 2.0)]))


class TestEscapedUtf16Halves:
    # Python's json writes a character above U+FFFF as a pair of \u escapes unless told otherwise.
    @pytest.mark.parametrize("note", ["😀", "a😀b𝄞", "😀" * 3], ids=["one", "among_others", "several"])
    def test_pairs_read_as_one_character(self, note):
        doc = json.loads(json_with_pairs("root", []))
        doc["note " + note] = note
        doc["table"]["😀"] = [note]
        text = json.dumps(doc)
        assert "\\ud83d\\ude00" in text
        assert outcome_in_every_form(text) == one_segment_map()

    @pytest.mark.parametrize("escape", ["\\ud83d\\ude00", "\\uD83D\\uDE00", "\\udbff\\udfff"])
    def test_in_every_double_quoted_text(self, escape):
        text = yaml_with_pairs("root", [f'"key {escape}": "value {escape}"', f"list: [\"{escape}\"]"])
        assert outcome_in_every_form(text, ALL_LINE_ENDS) == one_segment_map()

    # A surrogate escape that is no pair's half stands for no character; refused at its backslash.
    @pytest.mark.parametrize("note,escape", [
        ("\\ud800", "\\ud800"), ("\\uDC00\\uD800", "\\uDC00"), ("\\U0000D83D\\U0000DE00", "\\U0000D83D"),
        ("\\ud83d\\u0041", "\\ud83d"), ("\\ud83d x", "\\ud83d"), ("\\uD83D\\uD83D\\uDE00", "\\uD83D"),
        ("\\ud83d\\\\ude00", "\\ud83d"), ("😀\\ud83d\\ude00 \\udfff", "\\udfff"),
    ], ids=["high_alone", "low_first", "long_escapes", "high_before_another_escape", "high_before_a_blank",
            "high_before_a_pair", "high_before_an_escaped_backslash", "after_a_pair"])
    def test_lone_half_is_refused_at_its_backslash(self, note, escape):
        text = JSON_HEAD + '"note": "' + note + '", ' + '"table": {"widthCm": 200, "heightCm": 100}}'
        assert refused_in_every_form(text) == \
            f"invalid surrogate escape {escape} at {position(text, text.index(escape, len(JSON_HEAD)))}"

    # A backslash escapes only in a double-quoted text that the parser reads.
    @pytest.mark.parametrize("line", ["note: \\ud800\n", "note: '\\ud800'\n", "# \\ud800\n",
                                      "note: |\n  \\ud800\n", "note: a\"\\ud800\n"],
                             ids=["plain", "single_quoted", "comment", "block", "plain_with_a_quote"])
    def test_no_escape_outside_double_quoted_texts(self, line):
        assert outcome_in_every_form(ONE_SEGMENT_YAML + line) == \
            repr((200.0, 100.0, [(cmap.SegmentKind.Wall, 1.0, 98.0, 3.0, 96.0, 5.0)]))

    # A fault after a pair on the same line is reported where it stands in the file.
    @pytest.mark.parametrize("tail,fault,error", [
        ('"version": 1}', '"version": 1}', "duplicate key \"version\" at {}"),
        ('"table": {"widthCm": "wide", "heightCm": 1}}', '"wide"', "yaml-cpp: error at {}: bad conversion"),
        ('"x": "\\q"}', "q", "yaml-cpp: error at {}: unknown escape character: q"),
        ('"x": ]}', "]", "yaml-cpp: error at {}: illegal flow end"),
        ("} words", "words", "extra text after the document begins at {}"),
    ], ids=["duplicate_key", "bad_conversion", "unknown_escape", "syntax_error", "text_after_the_document"])
    def test_later_faults_on_the_line_keep_their_place(self, tail, fault, error):
        text = JSON_HEAD + '"😀": "\\ud83d\\ude00 \\ud83d\\ude00", ' + tail
        text = text.replace('"😀"', '"\\ud83d\\ude00"')
        offset = text.index(fault, len(JSON_HEAD)) + (1 if fault == "q" else 0)  # past the escaped character
        expected = error.format(position(text, offset))
        outcome = outcome_in_every_form(text)
        assert outcome[1].removeprefix("ptmap parse error: ") == expected


class TestDuplicateKeysBehindAliases:
    # A key the reader reads, given twice in a mapping it reaches through an alias, is refused where the
    # second one is written.
    @pytest.mark.parametrize("text,key,second", [
        (FORMAT_AND_VERSION + "sizes: &t {widthCm: 200, heightCm: 100, widthCm: 50}\ntable: *t\n",
         "widthCm", "widthCm: 50"),
        (FORMAT_AND_VERSION + TABLE_FLOW + "\nsegs: &l [{kind: wall, startX: 1, startY: 2, endX: 3, endY: 4, "
         "endY: 5, widthCm: 1}]\nlines: *l\n", "endY", "endY: 5"),
        (FORMAT_AND_VERSION + TABLE_FLOW + "\nsegs: {a: &s {kind: wall, startX: 1, startY: 2, endX: 3, "
         "startX: 9, endY: 4, widthCm: 1}, all: &l [*s]}\nlines: *l\n", "startX", "startX: 9"),
        (FORMAT_AND_VERSION + TABLE_FLOW + "\ns: &s\n  kind: wall\n  kind: line\nlines:\n  - *s\n", "kind",
         "kind: line"),
        # The first met reading in order, an alias where it stands: the segment comes before the table.
        (FORMAT_AND_VERSION + "sizes: &t {widthCm: 1, heightCm: 1, heightCm: 2}\nlines: [{kind: wall, "
         "startX: 1, startY: 2, endX: 3, endY: 4, widthCm: 1, widthCm: 2}]\ntable: *t\n", "widthCm", "widthCm: 2}"),
    ], ids=["table", "lines", "alias_inside_an_anchored_node", "block_style", "first_met"])
    def test_refused_where_the_second_is_written(self, text, key, second):
        assert refused_in_every_form(text, ALL_LINE_ENDS) == \
            f'duplicate key "{key}" at {position(text, text.index(second))}'

    # Aliases stand where the reader does not read keys, an anchor may hold an alias of itself, and the
    # same segment may be drawn twice; a "<<" key is a key like any other.
    @pytest.mark.parametrize("text,size,segments", [
        (FORMAT_AND_VERSION + "note: &t {widthCm: 1, widthCm: 2}\ncopy: *t\n" + TABLE_FLOW + "\n", 200.0, 0),
        (FORMAT_AND_VERSION + "table: &t {widthCm: 200, heightCm: 100, me: *t}\n", 200.0, 0),
        (FORMAT_AND_VERSION + "base: &t {widthCm: 1}\ntable: {widthCm: 200, heightCm: 100, <<: *t}\n", 200.0, 0),
        (FORMAT_AND_VERSION + TABLE_FLOW + "\ns: &s {kind: wall, startX: 1, startY: 2, endX: 3, endY: 4, "
         "widthCm: 1}\nlines: [*s, *s]\n", 200.0, 2),
    ], ids=["ignored_places", "anchor_inside_itself", "merge_key", "segment_twice"])
    def test_aliases_that_load(self, text, size, segments):
        width, _, read = read_by_the_reader(text)
        assert (width, len(read)) == (size, segments)


class TestDirectiveAfterTheDocument:
    @pytest.mark.parametrize("text,where", [
        (document() + "\n%YAML 1.2\n", "line 2, column 1"),
        (document() + "\n%YAML 1.2\n---\n", "line 2, column 1"),
        (YAML_HEAD + "%YAML 1.2\n", "line 4, column 1"),
        (YAML_HEAD + "...\n%YAML 1.2\n", "line 5, column 1"),
        (YAML_HEAD + "...\n# note\n%TAG ! tag:example.com,2000:\n--- {}\n", "line 6, column 1"),
    ], ids=["after_json", "before_a_document_marker", "after_yaml", "after_the_end_marker", "before_a_document"])
    def test_refused_at_its_percent_sign(self, text, where):
        assert refused_in_every_form(text, ALL_LINE_ENDS) == f"extra text after the document begins at {where}"

    def test_a_directive_before_the_document_loads(self):
        assert outcome_in_every_form("%YAML 1.2\n---\n" + ONE_SEGMENT_YAML) == \
            repr((200.0, 100.0, [(cmap.SegmentKind.Wall, 1.0, 98.0, 3.0, 96.0, 5.0)]))


# yaml-cpp's limit on an implicit key: from its first byte (its quote, if it has one) to its colon.
LONGEST_KEY = 1024


def key_spanning(span, quoted=True, blanks=0, unit="k"):
    """A key whose span from its first byte to its colon is `span` bytes in UTF-8: `unit` repeated (then
    "k" for what is left), in quotes or not, and `blanks` spaces before the colon."""
    room = span - blanks - (2 if quoted else 0)
    count = room // len(unit.encode())
    body = unit * count + "k" * (room - count * len(unit.encode()))
    return ('"' + body + '"' if quoted else body) + " " * blanks


class TestYamlLimitsOnJson:
    # YAML allows no line end between an implicit key and its colon: in flow style the mapping's end is
    # not found, at the key; in block style the key is a quoted text without its colon.
    @pytest.mark.parametrize("text,message", [
        ('{"format": "plaitwork-table-map",\n "version"\n: 1}', "line 2, column 2: end of map flow not found"),
        (JSON_HEAD + '"table": {"widthCm"\n : 200, "heightCm": 100}}', "line 1, column 59: end of map flow not found"),
        (FORMAT_AND_VERSION + '"table"\n: {widthCm: 200, heightCm: 100}\n', "line 3, column 1: end of map not found"),
    ], ids=["flow", "inner_flow", "block"])
    def test_line_end_between_key_and_colon(self, text, message):
        assert refused_in_every_form(text, ALL_LINE_ENDS) == "yaml-cpp: error at " + message

    def test_explicit_key_keeps_loading(self):
        text = '? "format"\n: plaitwork-table-map\n? "version"\n: 1\n' + TABLE_FLOW + "\n"
        assert outcome_in_every_form(text, ALL_LINE_ENDS) == repr((200.0, 100.0, []))

    # Blanks before the colon count, escapes count as written (a pair of escaped halves too), and a
    # character as its bytes in UTF-8.
    @pytest.mark.parametrize("quoted,blanks,unit", [
        (True, 0, "k"), (False, 0, "k"), (True, 3, "k"), (True, 0, "\\u00e9"), (True, 0, "é"),
        (True, 0, "\\ud83d\\ude00"),
    ], ids=["quoted", "plain", "blanks", "escapes", "two_byte_characters", "escaped_pairs"])
    def test_long_key(self, quoted, blanks, unit):
        for span, refused in [(LONGEST_KEY, False), (LONGEST_KEY + 1, True)]:
            key = key_spanning(span, quoted, blanks, unit)
            flow = JSON_HEAD + key + ': 1, "table": {"widthCm": 200, "heightCm": 100}}'
            block = FORMAT_AND_VERSION + TABLE_FLOW + "\n" + key + ": 1\n"
            if not refused:
                assert outcome_in_every_form(flow) == outcome_in_every_form(block) == repr((200.0, 100.0, []))
                continue
            assert refused_in_every_form(flow) == \
                f"yaml-cpp: error at {position(flow, len(JSON_HEAD))}: end of map flow not found"
            assert refused_in_every_form(block) == \
                f"yaml-cpp: error at {position(block, block.rindex(':'))}: illegal map value"


class TestPositionsYamlCppKeeps:
    # yaml-cpp reads a whole JSON-style document before it parses it, so a document nested too deeply is
    # refused where its text ends, column 1; in block style, just past the indicator that went too deep.
    @pytest.mark.parametrize("text,where", [
        ("[" * 500 + "]" * 500, "line 1, column 1"),
        ("[" * 500 + "]" * 500 + "\n", "line 2, column 1"),
        ('{"a":\n' * 499 + "1" + "}" * 499 + "\n# end\n\n", "line 503, column 1"),
        ("[" * 500 + "]" * 500 + "\nwords\n", "line 2, column 1"),
        (FORMAT_AND_VERSION + "note: " + "[" * 499 + "]" * 499 + "\n" + TABLE_FLOW, "line 3, column 1005"),
        ("".join("  " * i + "-\n" for i in range(500)), "line 500, column 1000"),
    ], ids=["json_line", "json_line_and_line_end", "json_lines_and_comments", "json_and_text_after",
            "flow_value_in_block_style", "block_style"])
    def test_too_deep_is_refused_where_yaml_cpp_stopped(self, text, where):
        assert refused_in_every_form(text) == f"yaml-cpp: error at {where}: bad file"

    @pytest.mark.parametrize("depth,refused", [(499, False), (500, True)])
    def test_nesting_limit(self, depth, refused):
        outcome = outcome_in_every_form("[" * depth + "]" * depth)
        assert (outcome[0] == "PtmapParseError" and outcome[1].endswith(": bad file")) is refused

    # An unknown escape is reported one byte after the escaped character's first byte.
    @pytest.mark.parametrize("escape,column", [("\\q", 15), ("\\Ü", 15), ("\\😀", 15)])
    def test_unknown_escape_one_byte_into_the_escaped_character(self, escape, column):
        text = '{"note": "ab' + escape + '"}'
        assert refused_in_every_form(text).startswith(f"yaml-cpp: error at line 1, column {column}: "
                                                      f"unknown escape character: {escape[1]}")
