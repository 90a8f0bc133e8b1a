#include "libkelm-quillet/quillet_bindings.hpp"

// ETSensor derives from hal's AnalogSensor, yet this module imports nothing: the program imports
// corvane.hal first. It carries no motor code, so loading it starts no fail-safe thread and installs
// no signal handler.
PYBIND11_MODULE(quillet, m) {
    m.doc() = "Python bindings for libkelm-quillet";

    libkelm::sensors::et::bindings::bind_et_sensor(m);
}
