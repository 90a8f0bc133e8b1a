#include <pybind11/pybind11.h>

#include "libkelm-quillet/ETSensor.hpp"
#include "libkelm-quillet/quillet_bindings.hpp"

namespace py = pybind11;

namespace libkelm::sensors::et::bindings {

void bind_et_sensor(py::module_& m) {
    // The base is module hal's AnalogSensor, found in the process-wide type registry; without it the
    // binding layer refuses the class and the import fails.
    CheckedClass<ETSensor, hal::analog::AnalogSensor>(m, "ETSensor")
        .def(py::init<int>(), py::arg("port"))
        .def("raw", &ETSensor::raw);
}

}  // namespace libkelm::sensors::et::bindings
