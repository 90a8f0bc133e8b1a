#pragma once

// Conversions between the motor contract's int values and what a motor controller takes or reports.
// They keep every value representable, so no command or reading can overflow on its way.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace libkelm::hal::motor {

/// The velocity target a motor sends for `velocity`: mirrored for an inverted motor. Saturated to
/// ±2147483647, so that neither the mirroring nor the controller's magnitude of it overflows int32
/// (-2147483648 has no positive counterpart).
constexpr std::int32_t velocityCommand(int velocity, bool inverted) {
    constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    const std::int64_t mirrored = inverted ? -static_cast<std::int64_t>(velocity) : velocity;
    return static_cast<std::int32_t>(std::clamp(mirrored, -limit, limit));
}

/// A back-EMF reading truncated toward zero. Readings beyond the int range saturate; NaN and the
/// infinities, which have no int value, give 0.
inline int truncateBemf(float bemf) {
    constexpr float intRangeEnd = 2147483648.0f;  // 2^31, exactly representable
    if (!std::isfinite(bemf)) {
        return 0;
    }
    if (bemf >= intRangeEnd) {
        return std::numeric_limits<int>::max();
    }
    if (bemf < -intRangeEnd) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(bemf);
}

}  // namespace libkelm::hal::motor
