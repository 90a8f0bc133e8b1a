#include "libkelm-motion/src/saturation_derating.hpp"

#include <algorithm>
#include <limits>

namespace libkelm::motion {

namespace {

// The speed scale counts as at its minimum within this margin; only then does the heading scale derate.
constexpr double kMinimumScaleMargin = 1e-6;
constexpr double kFullScale = 1.0;

}  // namespace

void SaturationDerating::reset() {
    speedScale_ = kFullScale;
    headingScale_ = kFullScale;
    saturationCounter_ = 0;
}

void SaturationDerating::apply(const UnifiedMotionPidConfig& tuning, bool saturated, double headingError) {
    if (saturated) {
        if (headingError > tuning.heading_saturation_error_rad) {
            derate(tuning);
        }
    } else if (headingError < tuning.heading_recovery_error_rad) {
        recover(tuning);
    }
}

void SaturationDerating::derate(const UnifiedMotionPidConfig& tuning) {
    saturationCounter_ = 0;
    if (speedScale_ > tuning.saturation_min_scale + kMinimumScaleMargin) {
        speedScale_ = std::max(speedScale_ * tuning.saturation_derating_factor, tuning.saturation_min_scale);
    } else {
        headingScale_ = std::max(headingScale_ * tuning.heading_saturation_derating_factor, tuning.heading_min_scale);
    }
}

// The counter stops at the largest 32-bit value instead of overflowing on a very long run; any hold
// the tuning can set (also one raised while running) counts as reached there.
void SaturationDerating::recover(const UnifiedMotionPidConfig& tuning) {
    if (saturationCounter_ < std::numeric_limits<std::int32_t>::max()) {
        ++saturationCounter_;
    }
    const bool belowThreshold =
        speedScale_ < tuning.saturation_recovery_threshold || headingScale_ < tuning.saturation_recovery_threshold;
    if (belowThreshold && saturationCounter_ >= tuning.saturation_hold_cycles) {
        speedScale_ = std::min(speedScale_ + tuning.saturation_recovery_rate, kFullScale);
        headingScale_ = std::min(headingScale_ + tuning.heading_recovery_rate, kFullScale);
    }
}

}  // namespace libkelm::motion
