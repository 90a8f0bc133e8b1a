#include "libkelm-foundation/FeedforwardController.hpp"

namespace libkelm::foundation {

FeedforwardController::FeedforwardController(Feedforward config) : config(config) {}

double FeedforwardController::calculate(double velocity, double acceleration) const {
    const double out = config.kV * velocity + config.kA * acceleration;
    if (velocity == 0.0) {
        return out;
    }
    // NaN compares false here and takes the negative branch; the result is NaN either way.
    return velocity > 0.0 ? out + config.kS : out - config.kS;
}

}  // namespace libkelm::foundation
