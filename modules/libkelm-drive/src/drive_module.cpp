#include <pybind11/pybind11.h>

#include "libkelm-drive/src/drive_bindings.hpp"

// Imports nothing: the foundation, hal and kinematics types that the drive's functions take or
// return are looked up when a call converts them. Loading the module's library has already started
// its own motor fail-safe.
PYBIND11_MODULE(drive, m) {
    using namespace libkelm::drive::bindings;

    m.doc() = "Python bindings for libkelm-drive";

    bind_velocity_controller(m);
    bind_motor_adapter(m);
    bind_velocity_control_configs(m);
    bind_drive(m);
}
