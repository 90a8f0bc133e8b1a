#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "foundation/types.hpp"
#include "libkelm-hal/src/IMotor.hpp"

namespace libkelm::kinematics {

/// What one chassis command sent to the wheels.
struct MotorCommands {
    /// Commanded angular velocity of each wheel (rad/s), after desaturation, in getMotors() order.
    std::vector<double> wheelVelocities;
    /// Whether the command was scaled down to respect the drivetrain's wheel speed limit.
    bool saturated = false;
};

/// The drivetrain matrices and per-port encoder scale that the coprocessor's odometry needs. Every
/// array is indexed by motor port (0..3); ports without a drive motor hold zeros.
struct StmOdometryConfig {
    static constexpr std::size_t kPorts = 4;
    static constexpr std::size_t kAxes = 3;  // vx, vy, wz

    /// Rows vx, vy, wz; chassis velocity = Σ over ports of column p × that wheel's angular velocity.
    std::array<std::array<float, kPorts>, kAxes> wheelToChassis{};
    /// The motor's ticks_to_rad, negated for an inverted motor.
    std::array<float, kPorts> ticksToRad{};
    /// Row p: wheel angular velocity of port p = row p · (vx, vy, wz).
    std::array<std::array<float, kAxes>, kPorts> chassisToWheel{};
};

/// The contract every drivetrain model fulfils: chassis velocity to wheel commands and back, stop,
/// encoder reset, geometry, motors, coprocessor odometry configuration and open-loop power.
///
/// Units: vx, vy in m/s and wz in rad/s (body frame); wheel speeds in rad/s; dt in seconds.
/// A model refers to its motors without owning them; they must outlive it.
class IKinematics {
public:
    virtual ~IKinematics();

    /// The number of driven wheels: the length of getMotors() and of MotorCommands::wheelVelocities.
    virtual std::size_t wheelCount() const = 0;
    /// Turns `cmd` into one angular velocity per wheel, commands the wheels and returns what it
    /// commanded; `dt` feeds the wheel-level velocity estimation.
    virtual MotorCommands applyCommand(const foundation::ChassisVelocity& cmd, double dt) = 0;
    /// Chassis velocity estimated from the wheels' measured velocities.
    virtual foundation::ChassisVelocity estimateState() const = 0;
    /// Brakes every drive motor at once.
    virtual void hardStop() = 0;
    /// Whether a vy command has any effect.
    virtual bool supportsLateralMotion() const = 0;
    /// The next encoder reading of each wheel starts a new baseline instead of producing a velocity.
    virtual void resetEncoders() = 0;
    /// Metres.
    virtual double getWheelRadius() const = 0;
    /// The drive motors in wheel order; not owned by the model.
    virtual std::vector<hal::motor::IMotor*> getMotors() = 0;
    virtual StmOdometryConfig getStmOdometryConfig() = 0;
    /// Open-loop motion: raw power percentages in the proportions that the kinematics give for
    /// `direction`, without velocity control.
    virtual void applyPowerCommand(const foundation::ChassisVelocity& direction, int powerPercent) = 0;
};

}  // namespace libkelm::kinematics
