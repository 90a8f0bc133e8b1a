/*
 * Exposes the map library to Python: the segment kind, MapSegment, PtmapParseError, WorldMap and a
 * module-level load_ptmap. Dicts passed to load_from_dict are checked key by key into the
 * library's dict entries, and all of them are converted before the map is changed. PtmapParseError
 * messages are decoded with backslash escapes by a translator registered here. The module-level
 * loader fills a fresh map, so a failed read returns no object.
 */
#include "world_map_bindings.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "libkelm-map/WorldMap.hpp"

namespace py = pybind11;

using libkelm::map::MapSegment;
using libkelm::map::PtmapParseError;
using libkelm::map::SegmentKind;
using libkelm::map::WorldMap;

namespace corvane::map_module {

namespace {

using DictEntry = WorldMap::PtmapDictEntry;

py::object requiredKey(const py::dict& entry, const char* key) {
    if (!entry.contains(key)) {
        // A missing key raises KeyError with the key's name before its type is checked.
        throw py::key_error(key);
    }
    return entry[key];
}

template <class T>
T convertKey(const py::dict& entry, const char* key, const char* expected) {
    py::detail::make_caster<T> caster;
    // With conversion on, an int such as 3 loads as 3.0f, while a str does not load and raises
    // TypeError such as "map entry key 'startX' must be a number".
    if (!caster.load(requiredKey(entry, key), /*convert=*/true)) {
        throw py::type_error(std::string("map entry key '") + key + "' must be " + expected);
    }
    return py::detail::cast_op<T>(std::move(caster));
}

// Keys are read in the map file reader's order, so a dict missing several of them is reported
// by the same key that a map file would be.
DictEntry entryFromDict(const py::handle& item) {
    // Any non-dict item, a list included, raises TypeError before any key is read.
    if (!py::isinstance<py::dict>(item)) {
        throw py::type_error("map entries must be dicts");
    }
    const auto entry = py::reinterpret_borrow<py::dict>(item);
    DictEntry result;
    // The first key that is missing or of the wrong type ends the conversion with its error.
    result.kind = convertKey<std::string>(entry, "kind", "a str");
    result.startY = convertKey<float>(entry, "startY", "a number");
    result.endY = convertKey<float>(entry, "endY", "a number");
    result.startX = convertKey<float>(entry, "startX", "a number");
    result.endX = convertKey<float>(entry, "endX", "a number");
    result.widthCm = convertKey<float>(entry, "widthCm", "a number");
    return result;
}

// Every entry is converted before the map is touched, so a malformed dict changes nothing.
void loadFromDicts(WorldMap& map, float widthCm, float heightCm, const py::iterable& entries) {
    std::vector<DictEntry> converted;
    // Any iterable is accepted, and a generator is consumed once. An error raised by the iterator
    // itself also leaves the map unchanged.
    for (const py::handle item : entries) {
        converted.push_back(entryFromDict(item));
    }
    // The table size is passed through without a check here.
    map.loadFromDict(widthCm, heightCm, converted);
}

py::str segmentRepr(const MapSegment& s) {
    // {:g} drops trailing zeros (10.0 prints as 10), and kind is cast to its bound Python object
    // and formatted by that object.
    return py::str("MapSegment(kind={}, startX={:g}, startY={:g}, endX={:g}, endY={:g}, widthCm={:g})")
        .format(py::cast(s.kind), s.startX, s.startY, s.endX, s.endY, s.widthCm);
}

py::str mapRepr(const WorldMap& map) {
    // Only the segment count is shown, so the repr stays short for large maps.
    return py::str("WorldMap(widthCm={:g}, heightCm={:g}, segments={})")
        .format(map.widthCm, map.heightCm, map.segments.size());
}

// A fresh map is filled and handed out only when the whole file was read.
WorldMap loadNewMap(const std::filesystem::path& path) {
    WorldMap map;
    // If loadPtmap throws, the local map is discarded and the exception propagates.
    map.loadPtmap(path);
    return map;
}

}  // namespace

void bind_segment_kind(py::module_& m) {
    CheckedEnum<SegmentKind>(m, "SegmentKind", "What a map segment is: a black line or a wall.")
        .value("Line", SegmentKind::Line, "A black line painted on the table.")
        .value("Wall", SegmentKind::Wall, "An obstacle standing on the table.");
}

void bind_map_segment(py::module_& m) {
    // def_readwrite exposes the fields directly, so values assigned from Python are not checked.
    CheckedClass<MapSegment>(m, "MapSegment",
                             "A straight line or wall in map coordinates (cm, y measured from the "
                             "table's bottom edge).")
        .def(py::init<>())
        .def(py::init([](SegmentKind kind, float startX, float startY, float endX, float endY,
                         float widthCm) {
                 return MapSegment{kind, startX, startY, endX, endY, widthCm};
             }),
             py::arg("kind"), py::arg("startX"), py::arg("startY"), py::arg("endX"), py::arg("endY"),
             py::arg("widthCm"))
        .def_readwrite("kind", &MapSegment::kind)
        .def_readwrite("startX", &MapSegment::startX)
        .def_readwrite("startY", &MapSegment::startY)
        .def_readwrite("endX", &MapSegment::endX)
        .def_readwrite("endY", &MapSegment::endY)
        .def_readwrite("widthCm", &MapSegment::widthCm)
        .def("__repr__", &segmentRepr);
}

// A message may carry bytes that are not UTF-8 (a Latin-1 file, a path that is not UTF-8), which
// pybind11's own translation would turn into a UnicodeDecodeError; each such byte becomes \xNN.
void bind_ptmap_parse_error(py::module_& m) {
    // Creates the Python exception class once per process under the GIL; the translator reads it
    // through get_stored after this function has returned.
    PYBIND11_CONSTINIT static py::gil_safe_call_once_and_store<py::exception<PtmapParseError>> errorClass;
    errorClass.call_once_and_store_result(
        [&m] { return py::exception<PtmapParseError>(m, "PtmapParseError", PyExc_RuntimeError); });
    py::register_exception_translator([](std::exception_ptr thrown) {
        if (!thrown) {
            return;
        }
        try {
            // Any other exception type leaves this translator and goes on to the next registered
            // one.
            std::rethrow_exception(thrown);
        } catch (const PtmapParseError& e) {
            const std::string message = e.what();
            // A byte that is not valid UTF-8, such as 0xE9, appears as the four characters \xe9.
            const py::object text = py::reinterpret_steal<py::object>(PyUnicode_DecodeUTF8(
                message.data(), static_cast<Py_ssize_t>(message.size()), "backslashreplace"));
            if (text) {  // else the decoder's own error (out of memory) is left set
                py::set_error(errorClass.get_stored(), text);
            }
        }
    });
}

void bind_world_map(py::module_& m) {
    // The segments getter returns a copy, so map.segments.append(...) leaves the map unchanged.
    // The load_ptmap method fills the existing object in place, unlike the module-level function
    // below.
    CheckedClass<WorldMap>(m, "WorldMap",
                           "A table of widthCm x heightCm centimetres with black lines and walls.")
        .def(py::init<>())
        .def_readwrite("widthCm", &WorldMap::widthCm)
        .def_readwrite("heightCm", &WorldMap::heightCm)
        .def_property(
            "segments", [](const WorldMap& map) { return map.segments; },
            [](WorldMap& map, std::vector<MapSegment> segments) { map.segments = std::move(segments); },
            "Lines and walls in file order (a list of copies; assign a list to change them).")
        .def("parse_ptmap", &WorldMap::parsePtmap, py::arg("text"),
             "Fill this map from map file text. Raises PtmapParseError for format violations and "
             "RuntimeError for missing or unconvertible values; a failure after the table size was "
             "read leaves the map partly filled.")
        .def("load_ptmap", &WorldMap::loadPtmap, py::arg("path"),
             "Fill this map from a map file (str or path-like); fails like parse_ptmap, or with "
             "PtmapParseError when the file cannot be opened or read.")
        .def("load_from_dict", &loadFromDicts, py::arg("width_cm"), py::arg("height_cm"),
             py::arg("entries"),
             "Replace the content with a table of the given size and segments given as dicts with "
             "the keys of a map file's lines (y in the file's frame).")
        .def("lines", &WorldMap::lines, "Copies of the black lines, in stored order.")
        .def("walls", &WorldMap::walls,
             "Copies of the walls, in stored order, followed by the four table edges when the "
             "table has a positive size.")
        .def("is_on_line", &WorldMap::isOnLine, py::arg("x"), py::arg("y"))
        .def("is_on_black_line", &WorldMap::isOnBlackLine, py::arg("x"), py::arg("y"))
        .def("is_on_wall", &WorldMap::isOnWall, py::arg("x"), py::arg("y"))
        .def("distance_to_nearest_line", &WorldMap::distanceToNearestLine, py::arg("x"), py::arg("y"))
        .def("distance_to_nearest_wall", &WorldMap::distanceToNearestWall, py::arg("x"), py::arg("y"))
        .def("__repr__", &mapRepr);
}

void bind_load_ptmap(py::module_& m) {
    // The result is returned by value, so Python receives a new WorldMap owned by Python.
    CheckedModule(m).def("load_ptmap", &loadNewMap, py::arg("path"),
                         "Read a map file (str or path-like) into a new WorldMap. Nothing is returned unless the "
                         "whole file was read.");
}

}  // namespace corvane::map_module
