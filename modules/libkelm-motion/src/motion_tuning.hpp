#pragma once

// The tuning that all motions share. A motion copies its gains, velocity_ff and the limits of its axis
// when it is built, and reads the tolerances and derating settings through its pointer on every cycle,
// so those take effect at the next cycle of every motion that uses the object.

#include <cstdint>

#include "foundation/types.hpp"

namespace libkelm::motion {

/// Limits of one axis, in that axis' units (metres or radians, per second and per second squared).
/// Zeros are allowed here; the profile refuses unusable limits when a motion steps.
struct AxisConstraints {
    double max_velocity = 0.0;
    double acceleration = 0.0;
    /// 0 means that `acceleration` limits braking too.
    double deceleration = 0.0;
};

/// Shared motion tuning: gain sets, feed-forward, completion tolerances, saturation derating and the
/// limits of the three chassis axes. These defaults are also those of the Python constructor.
struct UnifiedMotionPidConfig {
    /// Position controller along the path (linear, diagonal, spline).
    foundation::PidConfig distance{2.0, 0.0, 0.5, 10.0, 0.01, 0.3, -10.0, 10.0};
    /// Heading hold (linear, diagonal, spline) and the angle controller of turn and arc.
    foundation::PidConfig heading{2.0, 0.0, 0.3, 10.0, 0.01, 0.3, -10.0, 10.0};
    /// Factor on the profile's setpoint velocity, added to the position or angle controller's output.
    double velocity_ff = 1.0;

    double saturation_derating_factor = 0.9;
    double saturation_min_scale = 0.2;
    double saturation_recovery_rate = 0.03;
    double heading_saturation_derating_factor = 0.85;
    double heading_min_scale = 0.25;
    double heading_recovery_rate = 0.05;
    /// Qualifying unsaturated cycles before the scales start to recover.
    std::int32_t saturation_hold_cycles = 5;
    /// Recovery runs while either scale is below this.
    double saturation_recovery_threshold = 0.95;

    /// Completion tolerance of linear, diagonal and spline motions, metres.
    double distance_tolerance_m = 0.01;
    /// Completion tolerance of turn and arc motions, radians.
    double angle_tolerance_rad = 0.035;
    /// A saturated cycle derates only when the heading error is above this.
    double heading_saturation_error_rad = 0.01;
    /// An unsaturated cycle counts towards recovery only when the heading error is below this.
    double heading_recovery_error_rad = 0.005;

    /// Forward axis (linear along Forward, diagonal, arc, spline).
    AxisConstraints linear;
    /// Sideways axis (linear along Lateral).
    AxisConstraints lateral;
    /// Rotation, rad/s and rad/s² (turn, arc).
    AxisConstraints angular;
};

}  // namespace libkelm::motion
