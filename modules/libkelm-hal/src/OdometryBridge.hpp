#pragma once

#include "libkelm-hal/src/IOdometryBridge.hpp"

namespace libkelm::hal::odometry_bridge {

/// The odometry bridge of this build: it answers from the simulator attached to the mock platform.
/// A snapshot is the simulator's pose relative to the platform's odometry origin, which every bridge
/// shares; without a simulator every snapshot is zero and the resets do nothing. Keeps no state.
class OdometryBridge : public IOdometryBridge {
public:
    /// Without a simulator six zeros. Otherwise the platform may first auto-tick the simulator; then
    /// x and y in metres (centimetres times 0.01 in float), the heading in radians wrapped to
    /// [-pi, pi], vx and vy 0, and the simulator's yaw rate in rad/s.
    OdometrySnapshot readOdometry() override;
    /// The simulator's current pose becomes the origin.
    void resetLocalOdometry() override;
    /// True at once; the argument is not used.
    bool waitForOdometryReset(int timeout) override;
    /// Nothing to send: the simulated odometry needs no kinematics.
    void sendKinematicsConfig(const WheelToChassis& wheelToChassis, const TicksToRad& ticksToRad,
                              const ChassisToWheel& chassisToWheel) override;
    /// The same as resetLocalOdometry: the simulator has only one origin.
    void resetCoprocessorOdometry() override;
};

}  // namespace libkelm::hal::odometry_bridge
