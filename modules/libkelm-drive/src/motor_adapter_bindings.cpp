/*
 * Exposes MotorAdapter to Python as a class built on a hal Motor, whose Python type is looked up
 * when a call converts it.
 */
#include <memory>

#include "libkelm-drive/src/MotorAdapter.hpp"
#include "libkelm-drive/src/drive_bindings.hpp"
#include "libkelm-hal/src/Motor.hpp"

namespace py = pybind11;

namespace libkelm::drive::bindings {

void bind_motor_adapter(py::module_& m) {
    using hal::motor::Motor;
    // set_velocity passes no saturation flag, so the Python call returns nothing; it sends the
    // velocity command and then advances the encoder filter by dt.
    CheckedClass<MotorAdapter>(m, "MotorAdapter")
        // None gives a null motor; a motor given is kept alive for the adapter's lifetime.
        .def(py::init([](Motor* motor) { return std::make_unique<MotorAdapter>(motor); }), py::arg("motor"),
             py::keep_alive<1, 2>())
        .def(
            "set_velocity", [](MotorAdapter& adapter, double w_ref, double dt) { adapter.setVelocity(w_ref, dt); },
            py::arg("w_ref"), py::arg("dt"))
        .def("get_velocity", &MotorAdapter::getVelocity)
        .def("brake", &MotorAdapter::brake)
        .def("update_encoder_velocity", &MotorAdapter::updateEncoderVelocity, py::arg("dt"));
}

}  // namespace libkelm::drive::bindings
