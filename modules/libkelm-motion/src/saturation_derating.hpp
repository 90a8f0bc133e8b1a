#pragma once

#include <cstdint>

#include "libkelm-motion/src/motion_tuning.hpp"

namespace libkelm::motion {

/// Saturation derating of the linear, diagonal and spline motions: while the drivetrain saturates and
/// the heading drifts, give up speed first and heading authority second; win both back once the robot
/// runs unsaturated and straight again. The settings are read from the tuning on every step.
class SaturationDerating {
public:
    /// Both scales 1.0, the counter 0: the state at the start of a run.
    void reset();

    /// One step at the end of an active cycle, after its telemetry record, so that the record carries
    /// the scales that the cycle used. `headingError` is the absolute wrapped heading error of the cycle.
    void apply(const UnifiedMotionPidConfig& tuning, bool saturated, double headingError);

    /// Multiplies the clamped velocity command along the path.
    double speedScale() const { return speedScale_; }
    /// Multiplies the heading controller's output.
    double headingScale() const { return headingScale_; }
    /// Qualifying unsaturated cycles since the last derating step.
    std::int32_t saturationCounter() const { return saturationCounter_; }

private:
    void derate(const UnifiedMotionPidConfig& tuning);
    void recover(const UnifiedMotionPidConfig& tuning);

    double speedScale_ = 1.0;
    double headingScale_ = 1.0;
    std::int32_t saturationCounter_ = 0;
};

}  // namespace libkelm::motion
