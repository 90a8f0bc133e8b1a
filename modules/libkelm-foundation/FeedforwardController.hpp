#pragma once

#include "foundation/types.hpp"

namespace libkelm::foundation {

/// Open-loop motor effort from the desired velocity and acceleration.
class FeedforwardController {
public:
    explicit FeedforwardController(Feedforward config);

    /// kV·velocity + kA·acceleration, plus kS with the sign of the velocity; no static term at zero
    /// velocity (either sign of zero). A NaN velocity gives NaN.
    double calculate(double velocity, double acceleration) const;

    Feedforward config;
};

}  // namespace libkelm::foundation
