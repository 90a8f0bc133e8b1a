#pragma once

#include <cmath>
#include <stdexcept>

namespace libkelm::motion {

/// Throws std::invalid_argument with `message` unless `value` is finite. Motions check their
/// configuration when they start: a NaN or infinite distance, angle, radius or heading would
/// reach the drive as a NaN command or keep the motion from ever completing.
inline void requireFinite(double value, const char* message) {
    if (!std::isfinite(value)) {
        throw std::invalid_argument(message);
    }
}

}  // namespace libkelm::motion
