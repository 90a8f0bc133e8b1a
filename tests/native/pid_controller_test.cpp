/*
 * Checks PidController::update(error, dt) through its config fields. These cover output clamping,
 * an integral with a clamp and a deadband, and a low-pass-filtered derivative that is absent on
 * the first step. They also cover guards that keep unusable dt values and non-finite errors out of
 * the stored integral and derivative. reset() must bring back the state of a freshly built
 * controller, and setGains must change only the gains; getIntegral and getDerivative expose that
 * running state for comparison.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "case_names.hpp"
#include "foundation/pid_controller.hpp"

using libkelm::foundation::PidConfig;
using libkelm::foundation::PidController;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Sets only the three gains; every other field keeps its PidConfig default.
PidConfig gains(double kp, double ki, double kd) {
    PidConfig config;
    config.kp = kp;
    config.ki = ki;
    config.kd = kd;
    return config;
}

struct OutputCase {
    double kp;
    double output_min;
    double output_max;
    double error;
    double expected;
};

class PidOutputClamp : public testing::TestWithParam<OutputCase> {};

TEST_P(PidOutputClamp, ProportionalOutputIsClampedToTheOutputRange) {
    const OutputCase c = GetParam();
    PidConfig config = gains(c.kp, 0.0, 0.0);
    config.output_min = c.output_min;
    config.output_max = c.output_max;
    PidController pid(config);
    // ki and kd are zero, so the output is kp * error passed through the clamp; for example, 2 * 7
    // = 14 is clamped to 10.
    EXPECT_DOUBLE_EQ(pid.update(c.error, 0.02), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, PidOutputClamp,
                         testing::Values(OutputCase{2.0, -10.0, 10.0, 1.5, 3.0},     // inside the range
                                         OutputCase{2.0, -10.0, 10.0, 7.0, 10.0},    // above
                                         OutputCase{2.0, -10.0, 10.0, -7.0, -10.0},  // below
                                         OutputCase{1.0, -1.0, 0.5, 0.8, 0.5},       // asymmetric range
                                         OutputCase{1.0, 5.0, -5.0, 0.0, -5.0}),     // low > high gives high
                         [](const auto& info) {
                             const OutputCase& c = info.param;
                             return "Kp" + case_names::number(c.kp) + "_Error" + case_names::number(c.error) +
                                    "_Range" + case_names::number(c.output_min) + "To" +
                                    case_names::number(c.output_max);
                         });

TEST(PidController, IntegralAccumulatesErrorTimesDtAndIsClamped) {
    PidConfig config = gains(0.0, 1.0, 0.0);
    config.integral_max = 0.05;
    PidController pid(config);

    // With ki 1, the output is the integral itself: 1 * 0.02 per step, which would be 0.06 after
    // three steps but is clamped to 0.05.
    EXPECT_DOUBLE_EQ(pid.update(1.0, 0.02), 0.02);
    EXPECT_DOUBLE_EQ(pid.getIntegral(), 0.02);
    pid.update(1.0, 0.02);
    pid.update(1.0, 0.02);
    EXPECT_DOUBLE_EQ(pid.getIntegral(), 0.05);
    // One large step of -10 * 1 takes the integral from 0.05 toward -9.95, and the clamp holds it
    // at -0.05.
    EXPECT_DOUBLE_EQ(pid.update(-10.0, 1.0), -0.05);
    EXPECT_DOUBLE_EQ(pid.getIntegral(), -0.05);
}

TEST(PidController, NoIntegrationInsideTheDeadband) {
    PidConfig config = gains(0.0, 1.0, 0.0);
    config.integral_deadband = 0.1;
    PidController pid(config);

    // Errors of magnitude below 0.1 add nothing, so only the first step's 0.5 counts.
    pid.update(0.5, 1.0);
    pid.update(0.09, 1.0);
    pid.update(-0.09, 1.0);
    EXPECT_DOUBLE_EQ(pid.getIntegral(), 0.5);
    pid.update(0.1, 1.0);  // the edge of the deadband integrates
    EXPECT_DOUBLE_EQ(pid.getIntegral(), 0.6);
}

TEST(PidController, DerivativeIsLowPassFilteredAndAbsentOnTheFirstStep) {
    PidConfig config = gains(0.0, 0.0, 1.0);
    config.derivative_lpf_alpha = 0.25;
    PidController pid(config);

    // There is no previous error yet, so the first step yields no derivative.
    EXPECT_DOUBLE_EQ(pid.update(1.0, 0.5), 0.0);
    EXPECT_DOUBLE_EQ(pid.getDerivative(), 0.0);
    // raw (3 - 1) / 0.5 = 4 -> 0.25 * 4 + 0.75 * 0 = 1
    EXPECT_DOUBLE_EQ(pid.update(3.0, 0.5), 1.0);
    // raw (3 - 3) / 0.5 = 0 -> 0.25 * 0 + 0.75 * 1 = 0.75
    EXPECT_DOUBLE_EQ(pid.update(3.0, 0.5), 0.75);

    pid.reset();
    // reset() forgets the previous error, so the jump from 3 to -5 produces no derivative.
    EXPECT_DOUBLE_EQ(pid.update(-5.0, 0.5), 0.0);  // first step after reset: no derivative again
}

TEST(PidController, OutputSumsTheThreeTerms) {
    PidConfig config = gains(2.0, 3.0, 0.5);
    config.derivative_lpf_alpha = 1.0;
    PidController pid(config);
    pid.update(1.0, 0.1);  // integral 0.1
    // P 2*2 = 4, integral 0.1 + 0.2 = 0.3 -> I 0.9, derivative (2 - 1) / 0.1 = 10 -> D 5
    EXPECT_NEAR(pid.update(2.0, 0.1), 9.9, 1e-12);
}

class PidUnusableStep : public testing::TestWithParam<double> {};

TEST_P(PidUnusableStep, LeavesTheStateUntouchedAndFinite) {
    // All gains are 1 and the deadband is 0, so after two steps the held integral and derivative
    // feed the output directly.
    PidConfig config = gains(1.0, 1.0, 1.0);
    config.derivative_lpf_alpha = 0.5;
    config.integral_deadband = 0.0;
    PidController pid(config);
    pid.update(1.0, 0.1);
    pid.update(2.0, 0.1);
    const double integral = pid.getIntegral();
    const double derivative = pid.getDerivative();

    const double out = pid.update(3.0, GetParam());

    EXPECT_EQ(pid.getIntegral(), integral);
    EXPECT_EQ(pid.getDerivative(), derivative);
    EXPECT_DOUBLE_EQ(out, 3.0 + integral + derivative);  // P on the new error, held I and D
}

INSTANTIATE_TEST_SUITE_P(Dt, PidUnusableStep, testing::Values(0.0, -0.0, -0.02, kNaN, kInf, -kInf));

TEST(PidController, NonFiniteErrorYieldsNaNOrClampButNeverEntersTheState) {
    PidController poisoned(gains(1.0, 1.0, 1.0));
    PidController clean(gains(1.0, 1.0, 1.0));
    poisoned.update(0.5, 0.1);
    clean.update(0.5, 0.1);

    // A NaN error comes out as a NaN output, while +inf is clamped to 10.0.
    EXPECT_TRUE(std::isnan(poisoned.update(kNaN, 0.1)));
    EXPECT_DOUBLE_EQ(poisoned.update(kInf, 0.1), 10.0);

    // After the two non-finite steps the controller behaves exactly like one that never saw them:
    // same output, integral and derivative, bit for bit.
    EXPECT_EQ(poisoned.update(0.7, 0.1), clean.update(0.7, 0.1));
    EXPECT_EQ(poisoned.getIntegral(), clean.getIntegral());
    EXPECT_EQ(poisoned.getDerivative(), clean.getDerivative());
}

TEST(PidController, VanishingDtHoldsTheDerivativeInsteadOfOverflowing) {
    PidConfig config = gains(1.0, 0.0, 0.0);  // kd 0: an infinite derivative would still give 0 * inf = NaN
    config.derivative_lpf_alpha = 0.5;
    PidController pid(config);
    pid.update(1.0, 0.1);
    pid.update(2.0, 0.1);  // derivative 0.5 * 10 = 5
    ASSERT_DOUBLE_EQ(pid.getDerivative(), 5.0);

    // Dividing by the smallest denormal overflows to infinity, and the controller is expected to
    // keep the filtered derivative at 5 instead.
    const double denormal = std::numeric_limits<double>::denorm_min();
    EXPECT_DOUBLE_EQ(pid.update(3.0, denormal), 3.0);
    EXPECT_DOUBLE_EQ(pid.getDerivative(), 5.0);
    // The step still counts as the previous error: (3 - 3) / 0.1 = 0 -> 0.5 * 0 + 0.5 * 5
    EXPECT_DOUBLE_EQ(pid.update(3.0, 0.1), 3.0);
    EXPECT_DOUBLE_EQ(pid.getDerivative(), 2.5);
}

TEST(PidController, ResetControllerMatchesAFreshOne) {
    PidConfig config = gains(1.3, 0.7, 0.2);
    config.integral_max = 0.4;
    const std::vector<double> errors{0.5, -1.25, 3.0, 0.005, 2.5, -0.75, 8.0};

    PidController reused(config);
    for (const double e : errors) {
        // Negated errors and a different dt give this controller a history unlike the fresh one's,
        // so any leftover state would change the outputs below.
        reused.update(-e, 0.03);
    }
    reused.reset();
    EXPECT_EQ(reused.getIntegral(), 0.0);
    EXPECT_EQ(reused.getDerivative(), 0.0);

    PidController fresh(config);
    for (const double e : errors) {
        // EXPECT_EQ compares doubles exactly, so the reset state must match a fresh controller bit
        // for bit.
        EXPECT_EQ(reused.update(e, 0.02), fresh.update(e, 0.02));
    }
}

TEST(PidController, SetGainsKeepsTheRunningState) {
    PidController pid(gains(1.0, 1.0, 0.0));
    // The integral is 2 * 0.5 = 1 with ki 1.
    pid.update(2.0, 0.5);  // integral 1
    pid.setGains(0.0, 3.0, 0.0);
    EXPECT_DOUBLE_EQ(pid.getIntegral(), 1.0);
    EXPECT_DOUBLE_EQ(pid.update(0.0, 0.5), 3.0);  // error inside the deadband: 3 * held integral
}

}  // namespace
