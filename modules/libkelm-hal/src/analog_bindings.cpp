#include <pybind11/pybind11.h>

#include "libkelm-hal/src/Analog.hpp"
#include "libkelm-hal/src/hal_bindings.hpp"

namespace py = pybind11;

namespace libkelm::hal::bindings {

void bind_analog_sensor(py::module_& m) {
    using analog::AnalogSensor;
    // `read` goes through the virtual slot, so a derived sensor made by another module runs its own.
    CheckedClass<AnalogSensor>(m, "AnalogSensor")
        .def(py::init<int>(), py::arg("port"))
        .def("read", &AnalogSensor::read)
        .def_readonly("port", &AnalogSensor::port);
}

}  // namespace libkelm::hal::bindings
