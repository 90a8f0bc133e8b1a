/*
 * Exposes PidController to Python: construction from a PidConfig that defaults to a
 * value-initialized one, update from an error and a time step, reset, gain changes, and read-only
 * integral and derivative properties.
 */
#include "foundation/pid_controller.hpp"
#include "libkelm-foundation/foundation_bindings.hpp"

namespace py = pybind11;

namespace libkelm::foundation::bindings {

void bindPidController(py::module_& m) {
    CheckedClass<PidController>(m, "PidController")
        .def(py::init<PidConfig>(), py::arg("config") = PidConfig{})
        .def("update", &PidController::update, py::arg("error"), py::arg("dt"))
        .def("reset", &PidController::reset)
        .def("set_gains", &PidController::setGains, py::arg("kp"), py::arg("ki"), py::arg("kd"))
        .def_property_readonly("integral", &PidController::getIntegral)
        .def_property_readonly("derivative", &PidController::getDerivative);
}

}  // namespace libkelm::foundation::bindings
