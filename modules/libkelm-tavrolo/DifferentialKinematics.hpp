#pragma once

#include <cstddef>
#include <vector>

#include "foundation/types.hpp"
#include "libkelm-drive/src/MotorAdapter.hpp"
#include "libkelm-hal/src/IMotor.hpp"
#include "libkelm-kinematics/IKinematics.hpp"

namespace libkelm::kinematics::differential {

using kinematics::StmOdometryConfig;

/// Two-motor differential drivetrain: a left and a right wheel on one axle, `wheelbase` metres
/// apart, each of radius `wheelRadius` metres, each driven through its own MotorAdapter. A positive
/// wz turns the right wheel faster than the left; vy has no effect.
///
/// The motors are not owned and must outlive the model; destroying the model does not touch them.
class DifferentialKinematics : public IKinematics {
public:
    /// Builds both adapters (a null motor logs its adapter's warning), then throws
    /// std::invalid_argument, first failing check first: "left_motor cannot be null",
    /// "right_motor cannot be null", "wheelbase must be positive", "wheelRadius must be positive".
    /// A NaN wheelbase or radius passes both tests.
    DifferentialKinematics(hal::motor::IMotor* left, hal::motor::IMotor* right, double wheelbase, double wheelRadius);

    std::size_t wheelCount() const override { return 2; }
    /// Wheel speeds wL = (vx - wz b/2) / r and wR = (vx + wz b/2) / r, scaled down together so that
    /// the faster one runs at the maximum wheel speed when it would exceed it (then saturated).
    MotorCommands applyCommand(const foundation::ChassisVelocity& cmd, double dt) override;
    foundation::ChassisVelocity estimateState() const override;
    /// Brakes the left wheel, then the right.
    void hardStop() override;
    bool supportsLateralMotion() const override { return false; }
    void resetEncoders() override;
    double getWheelRadius() const override { return wheelRadius; }
    /// Left, then right.
    std::vector<hal::motor::IMotor*> getMotors() override;
    StmOdometryConfig getStmOdometryConfig() override;
    /// Raw percentages proportional to the wheel shares of `direction`, the faster wheel at exactly
    /// ±powerPercent, rounded half away from zero. A zero direction commands nothing. Throws
    /// std::out_of_range "speed -100 - 100" before commanding either wheel when a percentage falls
    /// outside -100..100 (or is not a number).
    void applyPowerCommand(const foundation::ChassisVelocity& direction, int powerPercent) override;

    /// Wheel speed limit (rad/s) for desaturation, stored unchecked; a value not above 0 disables it.
    void setMaxWheelSpeed(double maxWheelSpeed) { this->maxWheelSpeed = maxWheelSpeed; }
    double getMaxWheelSpeed() const { return maxWheelSpeed; }

private:
    double wheelbase;
    double wheelRadius;
    double maxWheelSpeed = 0.0;
    drive::MotorAdapter leftAdapter;
    drive::MotorAdapter rightAdapter;
};

}  // namespace libkelm::kinematics::differential
