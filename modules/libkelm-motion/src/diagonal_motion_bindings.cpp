/*
 * Exposes the diagonal motion to Python: a default-constructible config with its four fields
 * read-write, a telemetry class with the straight-path fields shared with the linear motion, and
 * the motion class itself.
 */
#include "libkelm-motion/src/diagonal_motion.hpp"
#include "libkelm-motion/src/motion_bindings.hpp"

namespace py = pybind11;

namespace libkelm::motion::bindings {

void bind_diagonal_motion(py::module_& m) {
    CheckedClass<DiagonalMotionConfig>(m, "DiagonalMotionConfig")
        .def(py::init<>())
        .def_readwrite("angle_rad", &DiagonalMotionConfig::angle_rad)
        .def_readwrite("distance_m", &DiagonalMotionConfig::distance_m)
        .def_readwrite("speed_scale", &DiagonalMotionConfig::speed_scale)
        .def_readwrite("target_heading_rad", &DiagonalMotionConfig::target_heading_rad);

    CheckedClass<DiagonalMotionTelemetry> telemetry(m, "DiagonalMotionTelemetry");
    defStraightPathTelemetryFields(telemetry);

    // Registered with Motion as its base and a shared_ptr holder, so Python code that accepts a
    // Motion also accepts it.
    CheckedClass<DiagonalMotion, Motion, std::shared_ptr<DiagonalMotion>> motion(m, "DiagonalMotion");
    defMotionConstructor<DiagonalMotion, DiagonalMotionConfig>(motion);
    motion.def("start", &DiagonalMotion::start)
        .def("update", &DiagonalMotion::update, py::arg("dt"))
        .def("is_finished", &DiagonalMotion::isFinished)
        .def("get_telemetry", [](const DiagonalMotion& self) { return std::vector(self.getTelemetry()); });
}

}  // namespace libkelm::motion::bindings
