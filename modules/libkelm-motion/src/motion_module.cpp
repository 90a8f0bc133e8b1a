#include <typeinfo>

#include <pybind11/pybind11.h>

#include "foundation/types.hpp"
#include "libkelm-motion/src/motion_bindings.hpp"

namespace py = pybind11;

namespace {

// The tuning's default gains are PidConfig objects built while the classes register. Checked before
// anything is registered, so that an import in the wrong order leaves nothing behind and succeeds once
// corvane.foundation has been imported.
void requireFoundationClasses() {
    if (py::detail::get_type_info(typeid(libkelm::foundation::PidConfig)) == nullptr) {
        throw py::import_error(
            "corvane.motion needs the PidConfig class of corvane.foundation: import corvane.foundation first");
    }
}

}  // namespace

// Imports nothing: the program imports corvane.foundation first, and Drive and the odometry sources
// come from their own modules when a motion is built.
PYBIND11_MODULE(motion, m) {
    using namespace libkelm::motion::bindings;

    requireFoundationClasses();
    m.doc() = "Python bindings for libkelm-motion";

    bind_motion_framework(m);
    bind_linear_motion(m);
    bind_diagonal_motion(m);
    bind_turn_motion(m);
    bind_arc_motion(m);
    bind_spline_motion(m);
}
