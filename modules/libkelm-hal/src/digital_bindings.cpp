/*
 * Registers DigitalSensor with Python as a class built from a port number, with read and a
 * read-only port attribute.
 */
#include <pybind11/pybind11.h>

#include "libkelm-hal/src/Digital.hpp"
#include "libkelm-hal/src/hal_bindings.hpp"

namespace py = pybind11;

namespace libkelm::hal::bindings {

void bind_digital_sensor(py::module_& m) {
    using digital::DigitalSensor;
    CheckedClass<DigitalSensor>(m, "DigitalSensor")
        .def(py::init<int>(), py::arg("port"))
        .def("read", &DigitalSensor::read)
        .def_readonly("port", &DigitalSensor::port);
}

}  // namespace libkelm::hal::bindings
