#include "libkelm-sim/Angle.hpp"

#include <cmath>

namespace libkelm::sim {

namespace {
// Beyond this magnitude turning one 2*pi at a time would take too long, and from about 1.3e8 on the
// float would no longer change at all, so the loop would never end.
constexpr float kLoopWrapLimit = 1.0e6f;
}  // namespace

float wrapAngle(float theta) {
    if (!(std::fabs(theta) <= kLoopWrapLimit)) theta = std::remainder(theta, kTwoPi);
    while (theta > kPi) theta -= kTwoPi;
    while (theta < -kPi) theta += kTwoPi;
    return theta;
}

}  // namespace libkelm::sim
