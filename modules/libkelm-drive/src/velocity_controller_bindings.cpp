/*
 * Exposes VelocityController to Python, with compute returning both the control output and whether
 * it saturated.
 */
#include <utility>

#include "foundation/types.hpp"
#include "libkelm-drive/src/VelocityController.hpp"
#include "libkelm-drive/src/drive_bindings.hpp"

namespace py = pybind11;

namespace libkelm::drive::bindings {

namespace {

// Gathers compute's output and its saturation out-parameter into one pair, which pybind11 hands to
// Python as a tuple (u, saturated).
std::pair<double, bool> computeWithSaturation(VelocityController& controller, double w_ref, double a_ref,
                                              double w_meas, double dt, double u_max) {
    // Starts false, so the returned flag reads false wherever compute leaves it unwritten.
    bool saturated = false;
    const double u = controller.compute(w_ref, a_ref, w_meas, dt, u_max, &saturated);
    return {u, saturated};
}

}  // namespace

void bind_velocity_controller(py::module_& m) {
    // The constructor and the setters take the foundation module's PidGains and Feedforward
    // objects, converted when the call is made.
    CheckedClass<VelocityController>(m, "VelocityController")
        .def(py::init<foundation::PidGains, foundation::Feedforward>(), py::arg("g"), py::arg("ff"))
        .def("set_gains", &VelocityController::setGains, py::arg("g"))
        .def("set_ff", &VelocityController::setFF, py::arg("ff"))
        // Views of the controller's own gains that keep it alive: changing a field tunes it.
        .def("gains", &VelocityController::gains, py::return_value_policy::reference_internal)
        .def("ff", &VelocityController::ff, py::return_value_policy::reference_internal)
        .def("compute", &computeWithSaturation, py::arg("w_ref"), py::arg("a_ref"), py::arg("w_meas"), py::arg("dt"),
             py::arg("u_max"))
        .def("reset", &VelocityController::reset);
}

}  // namespace libkelm::drive::bindings
