/*
 * Exposes SplineMotionConfig, its telemetry record and SplineMotion to Python. Waypoints and
 * headings cross the boundary as converted copies, telemetry records are read-only, and the motion
 * is registered under Motion with a shared_ptr holder.
 */
#include <optional>
#include <utility>
#include <vector>

#include "libkelm-motion/src/motion_bindings.hpp"
#include "libkelm-motion/src/spline_motion.hpp"

namespace py = pybind11;

namespace libkelm::motion::bindings {

namespace {

// Waypoints cross the boundary as (x, y) tuples: reading gives a new list, so changing it in place
// leaves the configuration alone; assigning takes any sequence (not a string) of two-number sequences.
using WaypointPairs = std::vector<std::pair<double, double>>;

// Builds a fresh list of (x, y) pairs on every read; an empty configuration gives an empty list.
WaypointPairs waypointPairs(const SplineMotionConfig& config) {
    WaypointPairs pairs;
    pairs.reserve(config.waypoints_m.size());
    for (const Eigen::Vector2d& waypoint : config.waypoints_m) {
        pairs.emplace_back(waypoint.x(), waypoint.y());
    }
    return pairs;
}

// pybind11 converts the whole Python sequence before this runs, and the new vector replaces the
// old one in a single move, so a malformed element leaves the waypoints untouched. Example: [(1,
// 0), (2, 1)] becomes two vectors in the same order.
void setWaypoints(SplineMotionConfig& config, const WaypointPairs& pairs) {
    std::vector<Eigen::Vector2d> waypoints;
    waypoints.reserve(pairs.size());
    for (const auto& [x, y] : pairs) {
        waypoints.emplace_back(x, y);
    }
    config.waypoints_m = std::move(waypoints);
}

}  // namespace

void bind_spline_motion(py::module_& m) {
    // headings_rad is returned by value, so appending to the returned list does not change the
    // configuration; only assignment does.
    CheckedClass<SplineMotionConfig>(m, "SplineMotionConfig")
        .def(py::init<>())
        .def_property("waypoints_m", &waypointPairs, &setWaypoints)
        .def_property(
            "headings_rad", [](const SplineMotionConfig& config) { return config.headings_rad; },
            [](SplineMotionConfig& config, std::vector<double> headings) { config.headings_rad = std::move(headings); })
        .def_readwrite("speed_scale", &SplineMotionConfig::speed_scale)
        .def_readwrite("final_heading_rad", &SplineMotionConfig::final_heading_rad);

    using Record = SplineMotionTelemetry;
    // No constructor is bound, so Python only ever reads records that come out of get_telemetry.
    CheckedClass<Record>(m, "SplineMotionTelemetry")
        .def_readonly("time_s", &Record::time_s)
        .def_readonly("dt", &Record::dt)
        .def_readonly("arc_length_m", &Record::arc_length_m)
        .def_readonly("arc_target_m", &Record::arc_target_m)
        .def_readonly("cross_track_m", &Record::cross_track_m)
        .def_readonly("heading_rad", &Record::heading_rad)
        .def_readonly("target_heading_rad", &Record::target_heading_rad)
        .def_readonly("heading_error_rad", &Record::heading_error_rad)
        .def_readonly("filtered_velocity_mps", &Record::filtered_velocity_mps)
        .def_readonly("cmd_vx_mps", &Record::cmd_vx_mps)
        .def_readonly("cmd_vy_mps", &Record::cmd_vy_mps)
        .def_readonly("cmd_wz_radps", &Record::cmd_wz_radps)
        .def_readonly("setpoint_position_m", &Record::setpoint_position_m)
        .def_readonly("setpoint_velocity_mps", &Record::setpoint_velocity_mps)
        .def_readonly("saturated", &Record::saturated);

    CheckedClass<SplineMotion, Motion, std::shared_ptr<SplineMotion>> motion(m, "SplineMotion");
    defMotionConstructor<SplineMotion, SplineMotionConfig>(motion);
    // get_telemetry returns a copy of the records as they stand at the call; later update calls
    // append to the motion's vector, not to the returned list.
    motion.def("start", &SplineMotion::start)
        .def("update", &SplineMotion::update, py::arg("dt"))
        .def("is_finished", &SplineMotion::isFinished)
        .def("get_telemetry", [](const SplineMotion& self) { return std::vector(self.getTelemetry()); });
}

}  // namespace libkelm::motion::bindings
