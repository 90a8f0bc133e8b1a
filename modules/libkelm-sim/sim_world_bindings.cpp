/*
 * Exposes the standalone simulator to Python under snake_case names. Most entries forward directly
 * to SimWorld members. Three lambdas change how values cross the boundary: set_map takes a
 * WorldMap by const reference, map returns a reference tied to the simulator's lifetime, and trace
 * returns a copied vector.
 */
#include <string>
#include <vector>

#include <pybind11/stl.h>

#include "libkelm-map/WorldMap.hpp"
#include "libkelm-sim/SimWorld.hpp"
#include "libkelm-sim/sim_bindings.hpp"

namespace py = pybind11;

namespace libkelm::sim::bindings {

// The WorldMap class must already be registered when this runs. The sim module ensures this by
// importing corvane.map first.
void bindSimWorld(py::module_& module) {
    using libkelm::map::WorldMap;
    // A SimWorld is default-constructed and then set up through configure. Defaults: the
    // line-sensor name is empty, and a distance sensor gets mount angle 0 and range 100 unless
    // given. Because trace is copied into a new vector, the resulting Python list is a snapshot:
    // later ticks and clear_trace calls leave it unchanged.
    CheckedClass<SimWorld>(module, "SimWorld")
        .def(py::init<>())
        .def("configure", &SimWorld::configure, py::arg("robot"), py::arg("motors"))
        .def(
            "set_map", [](SimWorld& world, const WorldMap& map) { world.setMap(map); }, py::arg("map"))
        // A view of the simulator's own map: later set_map calls show through it, and it keeps the
        // simulator alive.
        .def_property_readonly(
            "map", [](const SimWorld& world) -> const WorldMap& { return world.map(); },
            py::return_value_policy::reference_internal)
        .def("set_pose", &SimWorld::setPose, py::arg("pose"))
        .def_property_readonly("pose", &SimWorld::pose)
        .def_property_readonly("yaw_rate_rad_s", &SimWorld::yawRateRadS)
        .def("set_motor_command", &SimWorld::setMotorCommand, py::arg("port"), py::arg("signed_percent"))
        .def("tick", &SimWorld::tick, py::arg("dt_seconds"))
        .def("attach_line_sensor", &SimWorld::attachLineSensor, py::arg("analog_port"),
             py::arg("forward_cm"), py::arg("strafe_cm"), py::arg("name") = std::string())
        .def("attach_distance_sensor", &SimWorld::attachDistanceSensor, py::arg("analog_port"),
             py::arg("forward_cm"), py::arg("strafe_cm"), py::arg("mount_angle_rad") = 0.0f,
             py::arg("max_range_cm") = 100.0f, py::arg("name") = std::string())
        .def("detach_sensor", &SimWorld::detachSensor, py::arg("analog_port"))
        .def("read_analog", &SimWorld::readAnalog, py::arg("analog_port"))
        .def("sensor_world_position", &SimWorld::sensorWorldPosition, py::arg("mount"))
        .def("is_sensor_on_black_line", &SimWorld::isSensorOnBlackLine, py::arg("mount"))
        .def_property_readonly("wheel_omega_left", &SimWorld::wheelOmegaLeft)
        .def_property_readonly("wheel_omega_right", &SimWorld::wheelOmegaRight)
        .def_property_readonly("trace",
                               [](const SimWorld& world) { return std::vector<Pose2D>(world.trace()); })
        .def("clear_trace", &SimWorld::clearTrace);
}

}  // namespace libkelm::sim::bindings
