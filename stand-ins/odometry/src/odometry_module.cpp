#include <pybind11/pybind11.h>

#include "odometry_bindings.hpp"

namespace py = pybind11;

// corvane.odometry: stands in for the outside module that gives the motions their odometry sources.
PYBIND11_MODULE(odometry, m) {
    m.doc() = "Odometry sources for the motions";
    // Registers Pose and ChassisVelocity, which the sources return.
    py::module_::import("corvane.foundation");

    libkelm::odometry::bindings::bind_iodometry(m);
    libkelm::odometry::bindings::bind_bridge_odometry(m);
}
