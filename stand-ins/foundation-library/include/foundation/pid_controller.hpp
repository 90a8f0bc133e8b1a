#pragma once

#include "foundation/types.hpp"

namespace libkelm::foundation {

/**
 * PID controller with a clamped integral, an error deadband for integration, a low-pass filtered
 * derivative and a clamped output.
 *
 * One step, update(error, dt), with the configuration fields of PidConfig:
 *   1. If |error| >= integral_deadband: integral += error * dt, then integral is clamped to
 *      [-integral_max, integral_max]. Inside the deadband the integral is held.
 *   2. On the first step after construction or reset() the derivative stays 0 (there is no previous
 *      error yet). On later steps, with raw = (error - previous error) / dt:
 *      derivative = derivative_lpf_alpha * raw + (1 - derivative_lpf_alpha) * derivative.
 *      A result that is not finite (a positive dt so small that the difference quotient overflows)
 *      is discarded and the previous derivative held.
 *   3. output = kp * error + ki * integral + kd * derivative, clamped to [output_min, output_max].
 *
 * A step needs a finite error and a finite dt > 0. Otherwise (dt <= 0, NaN or infinite, or a
 * non-finite error) the state is left untouched and the output of step 3 is computed from the
 * held integral and derivative; a NaN error therefore yields NaN without poisoning later steps.
 *
 * Clamps are applied as min(max(x, low), high): a configuration with low > high yields high, and a
 * NaN bound leaves the value unclamped on that side. No configuration value is validated.
 *
 * The controller is deterministic: a reset controller and a new one with the same configuration
 * produce identical outputs for identical inputs.
 */
class PidController {
public:
    explicit PidController(PidConfig config);

    /// Advances the controller by one step; error = setpoint - measurement, dt in seconds.
    double update(double error, double dt);

    /// Clears integral, derivative and the previous error; the configuration is kept.
    void reset();

    /// Replaces kp, ki and kd; the running state is kept.
    void setGains(double kp, double ki, double kd);

    double getIntegral() const { return integral_; }
    double getDerivative() const { return derivative_; }

private:
    void integrate(double error, double dt);
    void differentiate(double error, double dt);
    double output(double error) const;

    PidConfig config_;
    double integral_ = 0.0;
    double derivative_ = 0.0;
    double previous_error_ = 0.0;
    bool has_previous_error_ = false;
};

}  // namespace libkelm::foundation
