#pragma once

#include "foundation/types.hpp"
#include "libkelm-hal/src/IMotor.hpp"
#include "libkelm-hal/src/PortRegistry.hpp"

namespace libkelm::hal::motor {

/// The motor driver behind IMotor. Every command and reading goes to the platform's motor slot of
/// its port. The platform-independent part (destruction, identity, the port registry) lives in
/// libkelm-hal/src/Motor.cpp; the constructor and the operations that talk to the platform form the
/// platform's motor driver.
///
/// Invariant: the calibration has ticks_to_rad > 0 and vel_lpf_alpha in [0, 1]; the port lies in
/// 0..3 and is claimed in the motor port registry for the motor's lifetime.
class Motor : public IMotor {
public:
    static constexpr unsigned kHighestPort = 3;

    /// Validates the calibration, then the port, then claims the port. Throws std::invalid_argument
    /// for an invalid calibration and std::out_of_range for a port outside 0..3, before anything is
    /// claimed.
    Motor(int port, bool inverted = false, const foundation::MotorCalibration& calibration = {});
    /// Brakes, then releases the port.
    ~Motor() override;
    Motor(const Motor&) = delete;
    Motor& operator=(const Motor&) = delete;

    /// Throws std::out_of_range "speed -100 - 100" outside -100..100 and sends nothing.
    void setSpeed(int percent) override;
    void setVelocity(int velocity) override;
    void moveToPosition(int velocity, int goalPosition) override;
    void moveRelative(int velocity, int deltaPosition) override;
    int getPosition() const override;
    int getBemf() const override;
    bool isDone() const override;
    void brake() override;
    void off() override;
    void resetPositionCounter() override;
    const foundation::MotorCalibration& getCalibration() const override;
    /// Validates as the constructor does; an invalid calibration throws and the old one stays.
    void setCalibration(const foundation::MotorCalibration& calibration) override;
    int getPort() const override;
    bool isInverted() const override;

    /// Claims `port` in the motor registry; a second claim logs a warning and goes on.
    static void registerMotorPort(int port);
    static void unregisterMotorPort(int port);
    /// Stops every motor slot (0..3), whether or not a Motor object drives it.
    static void disableAll();
    /// Stops every motor slot, silently, and keeps them stopped until the process ends: from this
    /// call on, every speed or velocity command that would set a motor moving is dropped, whichever
    /// thread sends it; stops (disableAll, brake, off, speed or velocity 0) still go through. For a
    /// final stop that must stay the last command every motor gets.
    static void holdAllStopped();
    static void enableAll();

    static inline detail::PortRegistry registry_;

private:
    int port_;
    bool inverted_;
    foundation::MotorCalibration calibration_;
};

}  // namespace libkelm::hal::motor
