// corvane.map: stands in for the outside module that gives Python the table map types.

#include <pybind11/pybind11.h>

#include "world_map_bindings.hpp"

PYBIND11_MODULE(map, m) {
    m.doc() = "Table maps for the corvane simulator: WorldMap, MapSegment, SegmentKind, map file "
              "reading (load_ptmap) and PtmapParseError. See scenes/README.md for the map file format.";
    corvane::map_module::bind_segment_kind(m);
    corvane::map_module::bind_map_segment(m);
    corvane::map_module::bind_ptmap_parse_error(m);
    corvane::map_module::bind_world_map(m);
    corvane::map_module::bind_load_ptmap(m);
}
