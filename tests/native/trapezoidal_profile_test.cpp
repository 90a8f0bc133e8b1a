/*
 * Checks the trapezoidal profile by resetting it to a setpoint and goal, stepping it with advance
 * and comparing setpoint() with positions and velocities worked out by hand for the ramp, cruise
 * and braking phases. Further cases cover triangle profiles that never reach the speed limit, a
 * separate deceleration limit, mirrored goals, a starting speed above the limit and a setpoint
 * already at the goal. A parameterised table checks that advance rejects unusable limits with
 * std::invalid_argument, in a fixed order of checks, and leaves setpoint and goal as they were.
 */
#include <cmath>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "libkelm-motion/src/trapezoidal_profile.hpp"

using libkelm::motion::TrapezoidalProfile;
using Constraints = TrapezoidalProfile::Constraints;
using State = TrapezoidalProfile::State;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTolerance = 1e-12;

// Limits are checked only by advance: constructing and resetting with unusable constraints does
// not throw, and the limits table relies on that.
TrapezoidalProfile profileFrom(const Constraints& constraints, State setpoint, State goal) {
    TrapezoidalProfile profile(constraints);
    profile.reset(setpoint, goal);
    return profile;
}

// The state reached after `t` seconds in one step from `setpoint`.
State stepOnce(const Constraints& constraints, State setpoint, State goal, double t) {
    TrapezoidalProfile profile = profileFrom(constraints, setpoint, goal);
    profile.advance(t);
    return profile.setpoint();
}

void expectState(const State& actual, double position, double velocity) {
    EXPECT_NEAR(actual.position, position, kTolerance);
    EXPECT_NEAR(actual.velocity, velocity, kTolerance);
}

}  // namespace

TEST(TrapezoidalProfile, StepsThroughAccelerationCruiseAndBrakingToTheGoal) {
    TrapezoidalProfile profile = profileFrom({1.0, 1.0, 0.0}, {0.0, 0.0}, {2.0, 0.0});

    profile.advance(0.1);
    expectState(profile.setpoint(), 0.005, 0.1);
    // Nine more steps of 0.1 s bring the clock to 1 s; each counter holds the cumulative step
    // number.
    for (int call = 2; call <= 10; ++call) {
        profile.advance(0.1);
    }
    expectState(profile.setpoint(), 0.5, 1.0);  // acceleration ends at 1 s
    for (int call = 11; call <= 20; ++call) {
        profile.advance(0.1);
    }
    expectState(profile.setpoint(), 1.5, 1.0);  // cruise ends at 2 s
    for (int call = 21; call <= 30; ++call) {
        profile.advance(0.1);
    }
    expectState(profile.setpoint(), 2.0, 0.0);  // braking ends at 3 s
    profile.advance(0.1);
    expectState(profile.setpoint(), 2.0, 0.0);
}

// With acceleration and deceleration both 1 and a distance of 0.5, each ramp covers v²/2, so v² =
// 0.5 and the peak √0.5 ≈ 0.707 stays under the limit of 1; the profile ends at 2·peak ≈ 1.414 s.
TEST(TrapezoidalProfile, ShortDistanceGivesATriangleWithoutCruise) {
    const Constraints limits{1.0, 1.0, 1.0};
    const double peak = std::sqrt(0.5);
    // At the peak the profile is already braking: the state is the braking branch at τ = peak.
    expectState(stepOnce(limits, {0.0, 0.0}, {0.5, 0.0}, peak), 0.5 - peak * peak / 2.0, peak);
    // τ is the time left before the goal: at t = 1 it is 2·peak − 1 ≈ 0.414, giving position 0.5 −
    // τ²/2 and velocity τ.
    const double tau = 2.0 * peak - 1.0;
    expectState(stepOnce(limits, {0.0, 0.0}, {0.5, 0.0}, 1.0), 0.5 - tau * tau / 2.0, tau);
    // Just before the end the remaining distance, 1e-18/2, is inside the tolerance, while the
    // velocity 1e-9 is still far above it.
    expectState(stepOnce(limits, {0.0, 0.0}, {0.5, 0.0}, 2.0 * peak - 1e-9), 0.5, 1e-9);
    expectState(stepOnce(limits, {0.0, 0.0}, {0.5, 0.0}, 1.5), 0.5, 0.0);
}

TEST(TrapezoidalProfile, SeparateDecelerationStretchesTheBrakingPhase) {
    // Peak √(2·3·2·1/3) = 2: acceleration ends at 1 s, braking at 3 s.
    const Constraints limits{10.0, 2.0, 1.0};
    // Ramping at 2 gives 0.5·2·0.5² = 0.25 at 0.5 s; braking at 1 from 2 takes 2 s over 2 units,
    // so at 2 s one second remains: 3 − 0.5 = 2.5 with velocity 1.
    expectState(stepOnce(limits, {0.0, 0.0}, {3.0, 0.0}, 0.5), 0.25, 1.0);
    expectState(stepOnce(limits, {0.0, 0.0}, {3.0, 0.0}, 1.0), 1.0, 2.0);
    expectState(stepOnce(limits, {0.0, 0.0}, {3.0, 0.0}, 2.0), 2.5, 1.0);
    expectState(stepOnce(limits, {0.0, 0.0}, {3.0, 0.0}, 3.0), 3.0, 0.0);
}

// Compared exactly, not within a tolerance: a NaN deceleration must give the same numbers as 0,
// which brakes with the acceleration. The times lie in the ramp, at its end and in braking.
TEST(TrapezoidalProfile, NaNDecelerationBrakesWithTheAcceleration) {
    for (const double t : {0.3, 1.0, 2.5}) {
        const State withNaN = stepOnce({1.0, 1.0, kNaN}, {0.0, 0.0}, {2.0, 0.0}, t);
        const State withZero = stepOnce({1.0, 1.0, 0.0}, {0.0, 0.0}, {2.0, 0.0}, t);
        EXPECT_EQ(withNaN.position, withZero.position) << "t=" << t;
        EXPECT_EQ(withNaN.velocity, withZero.velocity) << "t=" << t;
    }
}

TEST(TrapezoidalProfile, InitialSpeedAboveTheLimitIsClampedFirst) {
    // The starting speed of 2.5 is cut to the limit of 1 before the step, so 0.1 s covers 1 × 0.1
    // = 0.1.
    expectState(stepOnce({1.0, 1.0, 0.0}, {0.0, 2.5}, {2.0, 0.0}, 0.1), 0.1, 1.0);
}

TEST(TrapezoidalProfile, GoalBelowTheSetpointIsMirrored) {
    // Both directions give the first 0.1 s step of the forward case, 0.005 and 0.1, with the signs
    // flipped.
    expectState(stepOnce({1.0, 1.0, 0.0}, {1.0, 0.0}, {0.0, 0.0}, 0.1), 0.995, -0.1);
    expectState(stepOnce({1.0, 1.0, 0.0}, {0.0, 0.0}, {-2.0, 0.0}, 0.1), -0.005, -0.1);
}

TEST(TrapezoidalProfile, SetpointAtTheGoalStaysThere) {
    expectState(stepOnce({1.0, 1.0, 0.0}, {0.7, 0.0}, {0.7, 0.0}, 0.1), 0.7, 0.0);
}

struct InvalidLimitsCase {
    Constraints limits;
    std::string message;

    friend void PrintTo(const InvalidLimitsCase& c, std::ostream* out) {
        *out << "{" << c.limits.max_velocity << ", " << c.limits.max_acceleration << ", "
             << c.limits.max_deceleration << "}";
    }
};

class TrapezoidalProfileLimits : public testing::TestWithParam<InvalidLimitsCase> {};

// A step that throws must leave the setpoint and the goal unchanged, which the checks after the
// catch confirm.
TEST_P(TrapezoidalProfileLimits, UnusableLimitsThrowAndLeaveTheSetpoint) {
    const InvalidLimitsCase c = GetParam();
    TrapezoidalProfile profile = profileFrom(c.limits, {0.25, 0.5}, {2.0, 0.0});
    try {
        profile.advance(0.1);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_EQ(error.what(), c.message);
    }
    EXPECT_EQ(profile.setpoint().position, 0.25);
    EXPECT_EQ(profile.setpoint().velocity, 0.5);
    EXPECT_EQ(profile.goal().position, 2.0);
}

const std::string kVelocityMessage = "TrapezoidalProfile: max_velocity must be positive";
const std::string kAccelerationMessage = "TrapezoidalProfile: max_acceleration must be positive";
const std::string kDecelerationMessage = "TrapezoidalProfile: max_deceleration must be >= 0";

// Velocity is checked before acceleration, and acceleration before deceleration, so the all-zero
// row reports velocity. Acceleration must be positive and finite; deceleration rejects negative
// and infinite values but accepts 0, and NaN as the earlier test shows.
INSTANTIATE_TEST_SUITE_P(
    Table, TrapezoidalProfileLimits,
    testing::Values(InvalidLimitsCase{{0.0, 0.0, 0.0}, kVelocityMessage},  // checked in this order
                    InvalidLimitsCase{{-1.0, 1.0, 0.0}, kVelocityMessage},
                    InvalidLimitsCase{{kNaN, 1.0, 0.0}, kVelocityMessage},
                    InvalidLimitsCase{{kInf, 1.0, 0.0}, kVelocityMessage},
                    InvalidLimitsCase{{-kInf, 1.0, 0.0}, kVelocityMessage},
                    InvalidLimitsCase{{1.0, 0.0, 0.0}, kAccelerationMessage},
                    InvalidLimitsCase{{1.0, kNaN, 0.0}, kAccelerationMessage},
                    InvalidLimitsCase{{1.0, kInf, 0.0}, kAccelerationMessage},
                    InvalidLimitsCase{{1.0, 1.0, -0.5}, kDecelerationMessage},
                    InvalidLimitsCase{{1.0, 1.0, kInf}, kDecelerationMessage},
                    InvalidLimitsCase{{1.0, 1.0, -kInf}, kDecelerationMessage}));
