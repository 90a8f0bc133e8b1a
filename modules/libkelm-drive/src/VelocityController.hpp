#pragma once

#include "foundation/types.hpp"

namespace libkelm::drive {

/// Closed-loop control of one velocity axis: feedforward on the reference (static friction with the
/// reference's sign, velocity and acceleration terms) plus a PID on the velocity error whose
/// derivative acts on the filtered measurement, an output clamp, and back-calculation anti-windup.
///
/// Non-finite input never stays in the state for good: a derivative sample that is not a finite
/// number counts as 0, and an integral that would become infinite or NaN keeps its value. A NaN
/// output is returned as NaN (the wheels turn that into a stop), never clamped to a limit.
class VelocityController {
public:
    /// Weight of the newest sample in the derivative's low-pass filter.
    static constexpr double kDerivativeAlpha = 0.3;
    /// How strongly a saturated output bleeds the integral back (anti-windup).
    static constexpr double kBackCalcGain = 0.4;

    VelocityController(foundation::PidGains gains, foundation::Feedforward ff);

    /// One control step. `w_ref` reference velocity, `a_ref` reference acceleration, `w_meas`
    /// measured velocity, `dt` period in seconds, `u_max` output limit (its magnitude is used).
    /// Writes whether the output was clamped to `saturated` when given. Integrates only for ki > 0
    /// and dt > 0; the derivative filter steps on every call (with a 0 sample when dt <= 0).
    double compute(double w_ref, double a_ref, double w_meas, double dt, double u_max, bool* saturated = nullptr);

    /// Zero integral, previous measurement and filtered derivative; the gains stay.
    void reset();
    /// Replace the gains; the state stays.
    void setGains(const foundation::PidGains& gains);
    void setFF(const foundation::Feedforward& ff);
    const foundation::PidGains& gains() const { return pidGains; }
    const foundation::Feedforward& ff() const { return feedforward; }

private:
    void stepDerivativeFilter(double w_meas, double dt);
    void integrate(double error, double u, double u_sat, double dt);

    foundation::PidGains pidGains;
    foundation::Feedforward feedforward;
    double integral = 0.0;
    double prevMeasurement = 0.0;
    double filteredDerivative = 0.0;
};

}  // namespace libkelm::drive
