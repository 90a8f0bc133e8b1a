"""
Table maps for the corvane simulator: WorldMap, MapSegment, SegmentKind, map file reading (load_ptmap) and PtmapParseError. See scenes/README.md for the map file format.
"""
from __future__ import annotations
import os
import typing
__all__: list[str] = ['MapSegment', 'PtmapParseError', 'SegmentKind', 'WorldMap', 'load_ptmap']
class SegmentKind:
    """
    What a map segment is: a black line or a wall.
    
    Members:
    
      Line : A black line painted on the table.
    
      Wall : An obstacle standing on the table.
    """
    Line: typing.ClassVar[SegmentKind]
    Wall: typing.ClassVar[SegmentKind]
    __members__: typing.ClassVar[dict[str, SegmentKind]]
    def __eq__(self, other: typing.Any) -> bool:
        ...
    def __getstate__(self) -> int:
        ...
    def __hash__(self) -> int:
        ...
    def __index__(self) -> int:
        ...
    def __init__(self, value: int) -> None:
        ...
    def __int__(self) -> int:
        ...
    def __ne__(self, other: typing.Any) -> bool:
        ...
    def __reduce_ex__(self, protocol: typing.Any) -> typing.Any:
        ...
    def __repr__(self) -> str:
        ...
    def __setstate__(self, state: int) -> None:
        ...
    def __str__(self) -> str:
        ...
    @property
    def name(self) -> str:
        ...
    @property
    def value(self) -> int:
        ...
class MapSegment:
    """
    A straight line or wall in map coordinates (cm, y measured from the table's bottom edge).
    """
    endX: float
    endY: float
    kind: SegmentKind
    startX: float
    startY: float
    widthCm: float
    @typing.overload
    def __init__(self) -> None:
        ...
    @typing.overload
    def __init__(self, kind: SegmentKind, startX: float, startY: float, endX: float, endY: float, widthCm: float) -> None:
        ...
    def __reduce_ex__(self, protocol: typing.Any) -> typing.Any:
        ...
    def __repr__(self) -> str:
        ...
class PtmapParseError(RuntimeError):
    pass
class WorldMap:
    """
    A table of widthCm x heightCm centimetres with black lines and walls.
    """
    heightCm: float
    widthCm: float
    def __init__(self) -> None:
        ...
    def __reduce_ex__(self, protocol: typing.Any) -> typing.Any:
        ...
    def __repr__(self) -> str:
        ...
    def distance_to_nearest_line(self, x: float, y: float) -> float:
        ...
    def distance_to_nearest_wall(self, x: float, y: float) -> float:
        ...
    def is_on_black_line(self, x: float, y: float) -> bool:
        ...
    def is_on_line(self, x: float, y: float) -> bool:
        ...
    def is_on_wall(self, x: float, y: float) -> bool:
        ...
    def lines(self) -> list[MapSegment]:
        """
        Copies of the black lines, in stored order.
        """
    def load_from_dict(self, width_cm: float, height_cm: float, entries: typing.Iterable) -> None:
        """
        Replace the content with a table of the given size and segments given as dicts with the keys of a map file's lines (y in the file's frame).
        """
    def load_ptmap(self, path: str | bytes | os.PathLike[str] | os.PathLike[bytes]) -> None:
        """
        Fill this map from a map file (str or path-like); fails like parse_ptmap, or with PtmapParseError when the file cannot be opened or read.
        """
    def parse_ptmap(self, text: str) -> None:
        """
        Fill this map from map file text. Raises PtmapParseError for format violations and RuntimeError for missing or unconvertible values; a failure after the table size was read leaves the map partly filled.
        """
    def walls(self) -> list[MapSegment]:
        """
        Copies of the walls, in stored order, followed by the four table edges when the table has a positive size.
        """
    @property
    def segments(self) -> list[MapSegment]:
        """
        Lines and walls in file order (a list of copies; assign a list to change them).
        """
    @segments.setter
    def segments(self, arg1: list[MapSegment]) -> None:
        ...
def load_ptmap(path: str | bytes | os.PathLike[str] | os.PathLike[bytes]) -> WorldMap:
    """
    Read a map file (str or path-like) into a new WorldMap. Nothing is returned unless the whole file was read.
    """
