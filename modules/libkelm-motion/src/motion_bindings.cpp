#include "libkelm-motion/src/motion_bindings.hpp"

namespace py = pybind11;

namespace libkelm::motion::bindings {

// No constructor: Python code makes only the concrete motions, and steps any of them through these three.
void bind_motion_framework(py::module_& m) {
    bind_tuning(m);
    CheckedClass<Motion, std::shared_ptr<Motion>>(m, "Motion")
        .def("start", &Motion::start)
        .def("update", &Motion::update, py::arg("dt"))
        .def("is_finished", &Motion::isFinished);
}

}  // namespace libkelm::motion::bindings
