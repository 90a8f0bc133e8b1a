#include <pybind11/pybind11.h>

#include "libkelm-motion/src/motion_bindings.hpp"

// Imports nothing: the program imports corvane.foundation first (the tuning's defaults are PidConfig
// objects made while this module loads), and Drive and the odometry sources come from their own
// modules when a motion is built.
PYBIND11_MODULE(motion, m) {
    using namespace libkelm::motion::bindings;

    m.doc() = "Python bindings for libkelm-motion";

    bind_motion_framework(m);
    bind_linear_motion(m);
    bind_diagonal_motion(m);
    bind_turn_motion(m);
    bind_arc_motion(m);
    bind_spline_motion(m);
}
