#pragma once

#include "foundation/types.hpp"
#include "libkelm-hal/src/OdometryBridge.hpp"
#include "odometry/IOdometry.hpp"

namespace libkelm::odometry {

/// The ready odometry source: the coprocessor's odometry, read through the odometry bridge, in the
/// frame of the bridge's odometry origin (in this build the simulated robot's pose relative to the
/// mock platform's origin; all zeros without a simulator).
///
/// Each `update` reads one snapshot; between updates every read answers from the last one. The
/// constructor reads the first, so a motion that starts before any update sees the current pose.
/// A reset of the bridge's origin (by any caller) shows in the next update.
class BridgeOdometry : public IOdometry {
public:
    BridgeOdometry();

    /// Reads one snapshot and derives the velocity over dt seconds from the previous one.
    void update(double dt) override;
    /// x and y in metres, z 0, heading in radians (not wrapped once `setPose` has turned the frame).
    foundation::Pose getPose() override;
    /// Moves and turns the reported frame so that the last snapshot reads as `pose` (z is ignored);
    /// later motion is reported from there. The bridge's origin is left alone, so other readers of
    /// the coprocessor odometry are not affected. The zero pose makes the current pose the origin.
    /// Throws std::invalid_argument "Pose must be finite" for a NaN or infinite x, y or heading, and
    /// then changes nothing.
    void setPose(const foundation::Pose& pose) override;
    /// The heading of `getPose`.
    double getHeading() override;
    /// vx and vy (m/s, robot frame halfway between the last two snapshots): the displacement between
    /// them over the dt of the last update; wz (rad/s): the coprocessor's yaw rate. Zeros before the first update and
    /// after an update whose dt is not a positive finite number. A reset of the origin between two
    /// updates shows as a jump in vx and vy for that update.
    foundation::ChassisVelocity getVelocity() override;
    /// The heading of `getPose`.
    double getYaw() override;

private:
    /// A rotation by `angle` followed by a shift by (x, y): maps the bridge's frame onto the frame
    /// that `setPose` chose. Double precision, so that the identity leaves every float unchanged.
    struct FrameShift {
        double angle = 0.0;
        double cos = 1.0;
        double sin = 0.0;
        double x = 0.0;
        double y = 0.0;
    };

    foundation::Pose reportedPose() const;
    static foundation::ChassisVelocity velocityBetween(const hal::odometry_bridge::OdometrySnapshot& from,
                                                       const hal::odometry_bridge::OdometrySnapshot& to,
                                                       double dt);

    hal::odometry_bridge::OdometryBridge bridge_;
    hal::odometry_bridge::OdometrySnapshot last_;
    FrameShift shift_;
    foundation::ChassisVelocity velocity_;
};

}  // namespace libkelm::odometry
