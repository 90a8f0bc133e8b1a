#include "libkelm-motion/src/trapezoidal_profile.hpp"

#include <cmath>
#include <stdexcept>

namespace libkelm::motion {

namespace {

// Below this peak speed the cruise phase is taken as empty instead of dividing by the peak.
constexpr double kMinimumPeakVelocity = 1e-10;

}  // namespace

TrapezoidalProfile::TrapezoidalProfile(const Constraints& constraints) : constraints_(constraints) {}

void TrapezoidalProfile::reset(const State& setpoint, const State& goal) {
    setpoint_ = setpoint;
    goal_ = goal;
}

// Infinite limits are refused too: an infinite acceleration or deceleration meets a zero phase time
// (inf × 0) and sends the setpoint straight to the goal, and a limit that is no limit is a tuning
// mistake to report rather than to drive on. A NaN deceleration passes, and means "brake with
// max_acceleration", like 0.
void TrapezoidalProfile::validateConstraints() const {
    const Constraints& c = constraints_;
    if (!(c.max_velocity > 0.0) || std::isinf(c.max_velocity)) {
        throw std::invalid_argument("TrapezoidalProfile: max_velocity must be positive");
    }
    if (!(c.max_acceleration > 0.0) || std::isinf(c.max_acceleration)) {
        throw std::invalid_argument("TrapezoidalProfile: max_acceleration must be positive");
    }
    if (c.max_deceleration < 0.0 || std::isinf(c.max_deceleration)) {
        throw std::invalid_argument("TrapezoidalProfile: max_deceleration must be >= 0");
    }
}

void TrapezoidalProfile::advance(double dt) {
    validateConstraints();

    const double v = constraints_.max_velocity;
    const double a = constraints_.max_acceleration;
    const double b = constraints_.max_deceleration > 0.0 ? constraints_.max_deceleration : a;

    // Solve the problem upwards (towards a larger position) and mirror the result back.
    const double sign = setpoint_.position > goal_.position ? -1.0 : 1.0;
    const double p0 = sign * setpoint_.position;
    const double pg = sign * goal_.position;
    const double w = sign * goal_.velocity;
    double u = sign * setpoint_.velocity;
    if (std::abs(u) > v) {
        u = std::copysign(v, u);
    }

    // The trapezoid is extended backwards to rest (tb) and forwards from rest (te), so the same
    // formulas hold for any start and goal speed.
    const double tb = u / a;
    const double te = w / b;
    const double fullDistance = a * tb * tb / 2.0 + (pg - p0) + b * te * te / 2.0;

    double ta = v / a;
    double td = v / b;
    double cruiseDistance = fullDistance - a * ta * ta / 2.0 - b * td * td / 2.0;
    double peak = v;
    if (cruiseDistance < 0.0) {
        const double q = (fullDistance > 0.0 ? 2.0 * fullDistance : 0.0) * a * b / (a + b);
        peak = q > 0.0 ? std::sqrt(q) : 0.0;
        ta = peak / a;
        td = peak / b;
        cruiseDistance = 0.0;
    }

    const double endAccel = ta - tb;
    const double cruiseTime = peak > kMinimumPeakVelocity ? cruiseDistance / peak : 0.0;
    const double endCruise = endAccel + cruiseTime;
    const double endDecel = endCruise + td - te;

    State next;
    if (endAccel > dt) {
        next.velocity = u + a * dt;
        next.position = p0 + (u + a * dt / 2.0) * dt;
    } else if (endCruise > dt) {
        next.velocity = peak;
        next.position = p0 + (u + a * endAccel / 2.0) * endAccel + peak * (dt - endAccel);
    } else if (endDecel >= dt) {
        const double remaining = endDecel - dt;
        next.velocity = w + b * remaining;
        next.position = pg - (w + b * remaining / 2.0) * remaining;
    } else {
        next.velocity = w;
        next.position = pg;
    }
    setpoint_ = {sign * next.position, sign * next.velocity};
}

}  // namespace libkelm::motion
