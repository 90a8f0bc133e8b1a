#pragma once

#include "foundation/types.hpp"

namespace libkelm::hal::motor {

/// The open-loop speed range of setSpeed, in percent either way, and the error outside it.
inline constexpr int kMaxSpeedPercent = 100;
inline constexpr const char* kSpeedRangeError = "speed -100 - 100";

/// The motor contract the drive stack programs against: a DC motor with an encoder on one motor port.
///
/// Units: speed in percent of full power (-100..100); velocity targets and back-EMF readings in
/// back-EMF units, the unit in which the firmware measures and regulates velocity; positions in
/// encoder ticks. Inversion mirrors speed and velocity commands only, never readings.
class IMotor {
public:
    virtual ~IMotor();

    /// Open-loop speed in percent, -100..100.
    virtual void setSpeed(int percent) = 0;
    /// Velocity target in back-EMF units; the firmware runs the velocity loop.
    virtual void setVelocity(int velocity) = 0;
    virtual void moveToPosition(int velocity, int goalPosition) = 0;
    virtual void moveRelative(int velocity, int deltaPosition) = 0;
    /// Encoder position in ticks.
    virtual int getPosition() const = 0;
    /// Back-EMF reading in back-EMF units.
    virtual int getBemf() const = 0;
    /// Whether a position move has completed.
    virtual bool isDone() const = 0;
    virtual void brake() = 0;
    /// No power and no brake: the motor spins freely.
    virtual void off() = 0;
    virtual void resetPositionCounter() = 0;
    virtual const foundation::MotorCalibration& getCalibration() const = 0;
    virtual void setCalibration(const foundation::MotorCalibration& calibration) = 0;
    virtual int getPort() const = 0;
    virtual bool isInverted() const = 0;
};

}  // namespace libkelm::hal::motor
