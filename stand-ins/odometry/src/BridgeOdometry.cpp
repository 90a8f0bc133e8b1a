/*
 * Reads the coprocessor odometry snapshot by snapshot. Each update replaces the last snapshot and
 * derives the velocity from the previous and new snapshots. Pose reads pass the last snapshot
 * through a rotation-and-shift that setPose computes, leaving the bridge's origin untouched.
 */
#include "odometry/BridgeOdometry.hpp"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace libkelm::odometry {

using foundation::ChassisVelocity;
using foundation::Pose;
using hal::odometry_bridge::OdometrySnapshot;

// bridge_ is declared before last_, so it is constructed first and can be read here.
BridgeOdometry::BridgeOdometry() : last_(bridge_.readOdometry()) {}

void BridgeOdometry::update(double dt) {
    // The previous snapshot is kept because velocityBetween needs both ends of the step.
    const OdometrySnapshot previous = last_;
    last_ = bridge_.readOdometry();
    velocity_ = velocityBetween(previous, last_, dt);
}

Pose BridgeOdometry::getPose() {
    return reportedPose();
}

void BridgeOdometry::setPose(const Pose& pose) {
    const float x = pose.position.x();
    const float y = pose.position.y();
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(pose.heading)) {
        throw std::invalid_argument("Pose must be finite");
    }
    FrameShift shift;
    // With a last heading of 0.5 rad and a requested heading of 1.5 rad, the frame turns by 1.0
    // rad.
    shift.angle = static_cast<double>(pose.heading) - last_.heading_rad;
    shift.cos = std::cos(shift.angle);
    shift.sin = std::sin(shift.angle);
    // The shift is solved from rotated(last) + shift = pose; with angle 0, a last position of (2,
    // 3) and a requested (0, 0), it is (-2, -3).
    shift.x = x - (shift.cos * last_.x_m - shift.sin * last_.y_m);
    shift.y = y - (shift.sin * last_.x_m + shift.cos * last_.y_m);
    shift_ = shift;
}

double BridgeOdometry::getHeading() {
    return reportedPose().heading;
}

ChassisVelocity BridgeOdometry::getVelocity() {
    return velocity_;
}

double BridgeOdometry::getYaw() {
    return reportedPose().heading;
}

Pose BridgeOdometry::reportedPose() const {
    Pose pose;
    pose.position.x() = static_cast<float>(shift_.cos * last_.x_m - shift_.sin * last_.y_m + shift_.x);
    pose.position.y() = static_cast<float>(shift_.sin * last_.x_m + shift_.cos * last_.y_m + shift_.y);
    pose.heading = static_cast<float>(last_.heading_rad + shift_.angle);
    return pose;
}

ChassisVelocity BridgeOdometry::velocityBetween(const OdometrySnapshot& from, const OdometrySnapshot& to,
                                                double dt) {
    // "!(dt > 0.0)" is also true for NaN, so a NaN dt yields zero velocity too.
    if (!(dt > 0.0) || !std::isfinite(dt)) {
        return {};
    }
    // The displacement turned into the robot's frame halfway through the step, where the chord of
    // an arc points; the heading turned less than half a turn, whichever way it wrapped.
    const double dx = static_cast<double>(to.x_m) - from.x_m;
    const double dy = static_cast<double>(to.y_m) - from.y_m;
    // remainder keeps the turn within [-pi, pi], so going from 3.1 to -3.1 rad counts as about
    // +0.083 rad rather than -6.2 rad.
    const double turn = std::remainder(static_cast<double>(to.heading_rad) - from.heading_rad, 2.0 * std::numbers::pi);
    const double midway = from.heading_rad + 0.5 * turn;
    const double c = std::cos(midway);
    const double s = std::sin(midway);
    // The rotation by -midway carries the displacement from the odometry frame into the robot
    // frame.
    return {(dx * c + dy * s) / dt, (-dx * s + dy * c) / dt, to.yaw_rate_rad_s};
}

}  // namespace libkelm::odometry
