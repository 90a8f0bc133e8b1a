/*
 * Answers the odometry contract from the mock platform's simulator and converts its centimetre
 * pose to metres. Both resets move the platform's shared origin, and the kinematics config is
 * ignored.
 */
#include "libkelm-hal/src/OdometryBridge.hpp"

#include "libkelm-platforms/mock/core/MockPlatform.hpp"
#include "libkelm-sim/SimTypes.hpp"

namespace libkelm::hal::odometry_bridge {

using ::platform::mock::core::MockPlatform;

namespace {

constexpr float kMetresPerCentimetre = 0.01f;

}  // namespace

IOdometryBridge::~IOdometryBridge() = default;

OdometrySnapshot OdometryBridge::readOdometry() {
    MockPlatform& platform = MockPlatform::instance();
    // Without a simulator, returns the default snapshot with all six fields 0 and does not tick.
    if (!platform.hasSim()) {
        return {};
    }
    // May advance the simulator first, so the pose and yaw rate read below include that step.
    platform.autoTickIfEnabled();
    const sim::Pose2D relative = platform.simRelativePose();
    OdometrySnapshot snapshot;
    // For example, 150 cm becomes 1.5 m.
    snapshot.x_m = relative.x * kMetresPerCentimetre;
    snapshot.y_m = relative.y * kMetresPerCentimetre;
    snapshot.heading_rad = relative.theta;
    snapshot.yaw_rate_rad_s = platform.simYawRate();
    return snapshot;
}

void OdometryBridge::resetLocalOdometry() {
    MockPlatform::instance().resetSimOrigin();
}

bool OdometryBridge::waitForOdometryReset(int /*timeout*/) {
    return true;
}

void OdometryBridge::sendKinematicsConfig(const WheelToChassis& /*wheelToChassis*/,
                                          const TicksToRad& /*ticksToRad*/,
                                          const ChassisToWheel& /*chassisToWheel*/) {}

void OdometryBridge::resetCoprocessorOdometry() {
    resetLocalOdometry();
}

}  // namespace libkelm::hal::odometry_bridge
