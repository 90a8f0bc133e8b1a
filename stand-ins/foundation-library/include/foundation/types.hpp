#pragma once

// Plain value structures shared by every layer of the control stack. They carry numbers only:
// nothing here checks ranges, NaN or infinities; the code that uses a value decides what it accepts.

#include <Eigen/Core>

namespace libkelm::foundation {

/// Gains of one PID loop.
struct PidGains {
    double kp = 1.0;
    double ki = 0.0;
    double kd = 0.0;
};

/// Feedforward gains: static term (applied with the sign of the velocity), velocity and acceleration gains.
struct Feedforward {
    double kS = 0.0;
    double kV = 0.0;
    double kA = 0.0;
};

/// Conversion and filtering constants of one motor.
struct MotorCalibration {
    /// Wheel angle in radians per encoder tick: 2π / 1440 (1440 ticks per revolution).
    double ticks_to_rad = 0.004363323129985824;
    /// Weight of the newest sample in the wheel-velocity low-pass filter, 0..1.
    double vel_lpf_alpha = 0.5;
};

/// Complete configuration of one PidController (see pid_controller.hpp for what each field does).
struct PidConfig {
    double kp = 1.0;
    double ki = 0.0;
    double kd = 0.0;
    double integral_max = 10.0;
    double integral_deadband = 0.01;
    double derivative_lpf_alpha = 0.1;
    double output_min = -10.0;
    double output_max = 10.0;
};

/// Velocity of the whole chassis: vx, vy in metres per second, wz in radians per second.
struct ChassisVelocity {
    double vx = 0.0;
    double vy = 0.0;
    double wz = 0.0;
};

/// Robot pose as an odometry source reports it: position in metres (x, y, z), heading in radians.
struct Pose {
    Eigen::Vector3f position = Eigen::Vector3f::Zero();
    float heading = 0.0f;
};

}  // namespace libkelm::foundation
