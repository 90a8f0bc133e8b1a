#include "libkelm-drive/src/VelocityController.hpp"

#include <cmath>

namespace libkelm::drive {

namespace {

double staticFrictionTerm(double kS, double w_ref) {
    if (w_ref == 0.0) {
        return 0.0;
    }
    return w_ref > 0.0 ? kS : -kS;
}

// Written so that NaN passes through unclamped: a NaN output must reach the wheels as NaN (a stop),
// not as a full-power limit.
double clampToLimit(double u, double limit) {
    if (u > limit) {
        return limit;
    }
    if (u < -limit) {
        return -limit;
    }
    return u;
}

}  // namespace

VelocityController::VelocityController(foundation::PidGains gains, foundation::Feedforward ff)
    : pidGains(gains), feedforward(ff) {}

double VelocityController::compute(double w_ref, double a_ref, double w_meas, double dt, double u_max,
                                   bool* saturated) {
    stepDerivativeFilter(w_meas, dt);

    const double error = w_ref - w_meas;
    const double u = feedforward.kV * w_ref + staticFrictionTerm(feedforward.kS, w_ref) + feedforward.kA * a_ref +
                     pidGains.kp * error + pidGains.ki * integral - pidGains.kd * filteredDerivative;
    const double u_sat = clampToLimit(u, std::fabs(u_max));
    if (saturated != nullptr) {
        *saturated = u_sat != u;  // also true for a NaN output
    }
    if (pidGains.ki > 0.0 && dt > 0.0) {
        integrate(error, u, u_sat, dt);
    }
    return u_sat;
}

void VelocityController::stepDerivativeFilter(double w_meas, double dt) {
    double raw = dt > 0.0 ? (w_meas - prevMeasurement) / dt : 0.0;
    // A NaN or infinite measurement (or the one after it) would otherwise stay in the filter forever.
    if (!std::isfinite(raw)) {
        raw = 0.0;
    }
    filteredDerivative = (raw - filteredDerivative) * kDerivativeAlpha + filteredDerivative;
    prevMeasurement = w_meas;
}

void VelocityController::integrate(double error, double u, double u_sat, double dt) {
    double next = integral;
    if (u_sat == u) {
        next += error * dt;
    } else if (error * (u_sat - u) > 0.0) {
        // The error pulls the output back out of saturation.
        next += (error + kBackCalcGain * (u_sat - u)) * dt;
    }
    if (std::isfinite(next)) {
        integral = next;
    }
}

void VelocityController::reset() {
    integral = 0.0;
    prevMeasurement = 0.0;
    filteredDerivative = 0.0;
}

void VelocityController::setGains(const foundation::PidGains& gains) {
    pidGains = gains;
}

void VelocityController::setFF(const foundation::Feedforward& ff) {
    feedforward = ff;
}

}  // namespace libkelm::drive
