#include "libkelm-foundation/foundation_bindings.hpp"

namespace fb = libkelm::foundation::bindings;

// `hal` and `motion` build foundation objects as default arguments while they load, so this module
// imports nothing and must be imported before them.
PYBIND11_MODULE(foundation, m) {
    m.doc() = "Python bindings for libkelm-foundation";

    fb::bindPidConfig(m);
    fb::bindPidController(m);
    fb::bindLogging(m);
    fb::bindPidGains(m);
    fb::bindFeedforward(m);
    fb::bindMotorCalibration(m);
    fb::bindFeedforwardController(m);
    fb::bindChassisVelocity(m);
    fb::bindPose(m);
}
