#include <typeinfo>

#include <pybind11/pybind11.h>

#include "libkelm-hal/src/Analog.hpp"
#include "libkelm-quillet/quillet_bindings.hpp"

namespace py = pybind11;

namespace {

// ETSensor derives from hal's AnalogSensor, which must be registered before the class can be made.
// Checked before anything is registered, so that an import in the wrong order leaves nothing behind
// and succeeds once corvane.hal has been imported.
void requireHalClasses() {
    if (py::detail::get_type_info(typeid(libkelm::hal::analog::AnalogSensor)) == nullptr) {
        throw py::import_error(
            "type \"ETSensor\" refers to the base type \"libkelm::hal::analog::AnalogSensor\", which is not "
            "registered: import corvane.hal first");
    }
}

}  // namespace

// Imports nothing: the program imports corvane.hal first. It carries no motor code, so loading it
// starts no fail-safe thread and installs no signal handler.
PYBIND11_MODULE(quillet, m) {
    requireHalClasses();
    m.doc() = "Python bindings for libkelm-quillet";

    libkelm::sensors::et::bindings::bind_et_sensor(m);
}
