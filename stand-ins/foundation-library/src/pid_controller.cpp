#include "foundation/pid_controller.hpp"

#include <algorithm>
#include <cmath>

namespace libkelm::foundation {

namespace {

// min(max(...)) rather than std::clamp: configurations are not validated, and std::clamp is undefined
// when low > high.
double clampBetween(double value, double low, double high) {
    return std::min(std::max(value, low), high);
}

bool isUsableStep(double error, double dt) {
    return std::isfinite(error) && std::isfinite(dt) && dt > 0.0;
}

}  // namespace

PidController::PidController(PidConfig config) : config_(config) {}

double PidController::update(double error, double dt) {
    if (isUsableStep(error, dt)) {
        integrate(error, dt);
        differentiate(error, dt);
    }
    return output(error);
}

void PidController::reset() {
    integral_ = 0.0;
    derivative_ = 0.0;
    previous_error_ = 0.0;
    has_previous_error_ = false;
}

void PidController::setGains(double kp, double ki, double kd) {
    config_.kp = kp;
    config_.ki = ki;
    config_.kd = kd;
}

void PidController::integrate(double error, double dt) {
    if (std::abs(error) < config_.integral_deadband) {
        return;
    }
    integral_ = clampBetween(integral_ + error * dt, -config_.integral_max, config_.integral_max);
}

void PidController::differentiate(double error, double dt) {
    if (has_previous_error_) {
        const double raw = (error - previous_error_) / dt;
        const double alpha = config_.derivative_lpf_alpha;
        const double filtered = alpha * raw + (1.0 - alpha) * derivative_;
        // A vanishing dt overflows the difference quotient; an infinite derivative would make every
        // later output NaN (even with kd = 0), so the step keeps the previous derivative instead.
        if (std::isfinite(filtered)) {
            derivative_ = filtered;
        }
    }
    previous_error_ = error;
    has_previous_error_ = true;
}

double PidController::output(double error) const {
    const double raw = config_.kp * error + config_.ki * integral_ + config_.kd * derivative_;
    return clampBetween(raw, config_.output_min, config_.output_max);
}

}  // namespace libkelm::foundation
