#pragma once

#include <cstdint>

#include "libkelm-hal/src/IMotor.hpp"

namespace libkelm::drive {

/// Between a kinematics model and one wheel motor: turns a wheel angular velocity (rad/s) into the
/// motor's integer velocity command (encoder ticks per 5 ms) and estimates the wheel's angular
/// velocity from successive encoder readings, low-pass filtered and guarded against implausible
/// jumps. The motor's calibration is read afresh on every use.
///
/// Refers to its motor without owning it and never touches it when destroyed. A null motor makes
/// every operation a no-op (and is logged once, at construction).
class MotorAdapter {
public:
    explicit MotorAdapter(hal::motor::IMotor* motor);

    /// Commands `w_ref` (rad/s), then updates the estimate with period `dt` (seconds). A command
    /// beyond the int32 range saturates; NaN sends 0. Never reports saturation: writes false to
    /// `saturated` when given.
    void setVelocity(double w_ref, double dt, bool* saturated = nullptr);
    /// One step of the velocity estimate; nothing is read when dt is not > 0. The first step after
    /// construction or resetEncoderTracking() only takes the baseline reading.
    void updateEncoderVelocity(double dt);
    /// Filtered wheel angular velocity, rad/s.
    double getVelocity() const { return filteredVelocity; }
    void brake();
    /// Velocity 0 at once; the next update takes a new baseline.
    void resetEncoderTracking();
    hal::motor::IMotor* motor() { return motorPtr; }
    const hal::motor::IMotor* motor() const { return motorPtr; }

private:
    hal::motor::IMotor* motorPtr;
    double filteredVelocity = 0.0;
    std::int64_t baselineTicks = 0;
    bool hasBaseline = false;
};

}  // namespace libkelm::drive
