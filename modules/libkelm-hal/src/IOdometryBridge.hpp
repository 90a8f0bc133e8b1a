#pragma once

#include <array>

namespace libkelm::hal::odometry_bridge {

/// One reading of the odometry that the coprocessor integrates, relative to its odometry origin.
struct OdometrySnapshot {
    float x_m = 0.0f;
    float y_m = 0.0f;
    float heading_rad = 0.0f;
    /// Left to the coprocessor; this build always reports 0.
    float vx_m_s = 0.0f;
    /// Left to the coprocessor; this build always reports 0.
    float vy_m_s = 0.0f;
    float yaw_rate_rad_s = 0.0f;
};

/// The robot program's link to the coprocessor's odometry: read the latest snapshot, reset the
/// origin, wait for a reset, and send the kinematics that the coprocessor integrates with.
class IOdometryBridge {
public:
    /// Chassis velocity (vx, vy, wz) from the four wheel speeds, indexed by motor port.
    using WheelToChassis = std::array<std::array<float, 4>, 3>;
    /// Wheel angle in radians per encoder tick, indexed by motor port.
    using TicksToRad = std::array<float, 4>;
    /// The four wheel speeds from the chassis velocity (vx, vy, wz).
    using ChassisToWheel = std::array<std::array<float, 3>, 4>;

    virtual ~IOdometryBridge();

    virtual OdometrySnapshot readOdometry() = 0;
    /// The current pose becomes the odometry origin.
    virtual void resetLocalOdometry() = 0;
    /// Whether a requested reset has taken effect; what the argument means is the link's business.
    virtual bool waitForOdometryReset(int timeout) = 0;
    virtual void sendKinematicsConfig(const WheelToChassis& wheelToChassis, const TicksToRad& ticksToRad,
                                      const ChassisToWheel& chassisToWheel) = 0;
    virtual void resetCoprocessorOdometry() = 0;
};

}  // namespace libkelm::hal::odometry_bridge
