/*
 * Checks SaturationDerating::apply(tuning, saturated, headingError). Each cycle it scales speed
 * and heading down while the output saturates with a large heading error, and back up after a hold
 * of calm cycles. Speed is multiplied by the derating factor until it reaches its floor, and only
 * then does the heading scale begin to shrink. Recovery waits until the saturation counter reaches
 * saturation_hold_cycles and then raises both scales on each cycle. The tuning is read on every
 * call, so changes between calls take effect at once.
 */
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "libkelm-motion/src/saturation_derating.hpp"

using libkelm::motion::SaturationDerating;
using libkelm::motion::UnifiedMotionPidConfig;

namespace {

constexpr double kDrifting = 0.02;  // above heading_saturation_error_rad
constexpr double kStraight = 0.001;  // below heading_recovery_error_rad

// Forty saturated cycles exceed the 16 speed steps and 9 heading steps that the default tuning
// needs to reach both floors.
SaturationDerating deratedToTheMinimum(const UnifiedMotionPidConfig& tuning) {
    SaturationDerating derating;
    for (int step = 0; step < 40; ++step) {
        derating.apply(tuning, true, kDrifting);
    }
    return derating;
}

}  // namespace

TEST(SaturationDerating, LowersTheSpeedScaleFirstThenTheHeadingScale) {
    const UnifiedMotionPidConfig tuning;
    SaturationDerating derating;
    double expectedSpeed = 1.0;
    for (int step = 1; step <= 15; ++step) {
        derating.apply(tuning, true, kDrifting);
        expectedSpeed *= 0.9;
        EXPECT_DOUBLE_EQ(derating.speedScale(), expectedSpeed) << "step " << step;
        EXPECT_EQ(derating.headingScale(), 1.0);
    }
    // 0.9^15 is about 0.206, still above 0.2, while 0.9^16 is about 0.185, so the sixteenth step
    // lands on the 0.2 floor.
    derating.apply(tuning, true, kDrifting);  // 0.9^16 is below the minimum
    EXPECT_EQ(derating.speedScale(), 0.2);
    EXPECT_EQ(derating.headingScale(), 1.0);

    derating.apply(tuning, true, kDrifting);
    // With speed at its floor, derating moves on to the heading: 0.85, then 0.85^2 = 0.7225.
    EXPECT_DOUBLE_EQ(derating.headingScale(), 0.85);
    derating.apply(tuning, true, kDrifting);
    EXPECT_DOUBLE_EQ(derating.headingScale(), 0.7225);
    for (int step = 0; step < 10; ++step) {
        derating.apply(tuning, true, kDrifting);
    }
    // 0.85^9 is about 0.232, below 0.25, so the heading scale reaches its floor well before these
    // ten steps end.
    EXPECT_EQ(derating.headingScale(), 0.25);
    EXPECT_EQ(derating.speedScale(), 0.2);
}

TEST(SaturationDerating, CyclesOutsideBothWindowsChangeNothing) {
    const UnifiedMotionPidConfig tuning;
    SaturationDerating derating = deratedToTheMinimum(tuning);
    for (int step = 0; step < 10; ++step) {
        // 0.005 is neither above the saturation threshold nor below the recovery one, so no step
        // of either kind happens and the counter stays at 0.
        derating.apply(tuning, true, 0.005);   // saturated but straight enough
        derating.apply(tuning, false, 0.005);  // unsaturated at the recovery threshold exactly
    }
    EXPECT_EQ(derating.speedScale(), 0.2);
    EXPECT_EQ(derating.headingScale(), 0.25);
    EXPECT_EQ(derating.saturationCounter(), 0);
}

TEST(SaturationDerating, RecoversBothScalesAfterTheHoldUntilBothReachTheThreshold) {
    const UnifiedMotionPidConfig tuning;
    SaturationDerating derating = deratedToTheMinimum(tuning);
    for (int cycle = 1; cycle <= 4; ++cycle) {
        derating.apply(tuning, false, kStraight);
        EXPECT_EQ(derating.speedScale(), 0.2) << "cycle " << cycle;
        EXPECT_EQ(derating.saturationCounter(), cycle);
    }
    derating.apply(tuning, false, kStraight);
    // On the fifth calm cycle the hold is met: speed rises by 0.03 to 0.23, and heading rises by
    // 0.05 to 0.3.
    EXPECT_DOUBLE_EQ(derating.speedScale(), 0.23);
    EXPECT_DOUBLE_EQ(derating.headingScale(), 0.3);
    for (int step = 2; step <= 25; ++step) {
        derating.apply(tuning, false, kStraight);
    }
    // After 25 recovery steps speed is 0.2 + 25 * 0.03 = 0.95 and stays there; heading already
    // reached 1.0 after 15 steps.
    EXPECT_NEAR(derating.speedScale(), 0.95, 1e-9);
    EXPECT_EQ(derating.headingScale(), 1.0);
    const double settled = derating.speedScale();
    for (int step = 0; step < 10; ++step) {
        derating.apply(tuning, false, kStraight);
    }
    EXPECT_EQ(derating.speedScale(), settled);
}

TEST(SaturationDerating, ADeratingStepRestartsTheHold) {
    const UnifiedMotionPidConfig tuning;
    SaturationDerating derating = deratedToTheMinimum(tuning);
    for (int cycle = 0; cycle < 6; ++cycle) {
        derating.apply(tuning, false, kStraight);
    }
    // Four hold cycles and two recovery steps leave speed at 0.26.
    const double recovered = derating.speedScale();
    // This step lowers speed to 0.234, still above the floor, so the heading scale is left alone
    // while the counter drops to 0.
    derating.apply(tuning, true, kDrifting);
    EXPECT_EQ(derating.saturationCounter(), 0);
    const double heading = derating.headingScale();
    for (int cycle = 0; cycle < 4; ++cycle) {
        derating.apply(tuning, false, kStraight);
    }
    EXPECT_LT(derating.speedScale(), recovered);
    EXPECT_EQ(derating.headingScale(), heading);
    derating.apply(tuning, false, kStraight);
    EXPECT_GT(derating.headingScale(), heading);
}

// Once the hold is reached the counter goes on counting, so raising the hold while the scales recover
// below the count does not pause the recovery.
TEST(SaturationDerating, RaisingTheHoldBelowTheCountKeepsRecovering) {
    UnifiedMotionPidConfig tuning;
    SaturationDerating derating = deratedToTheMinimum(tuning);
    for (int cycle = 0; cycle < 20; ++cycle) {
        derating.apply(tuning, false, kStraight);
    }
    EXPECT_EQ(derating.saturationCounter(), 20);
    tuning.saturation_hold_cycles = 10;
    const double before = derating.speedScale();
    derating.apply(tuning, false, kStraight);
    // The counter reaches 21 on this call, which is at least the new hold of 10, so recovery goes
    // on.
    EXPECT_DOUBLE_EQ(derating.speedScale(), before + 0.03);

    tuning.saturation_hold_cycles = std::numeric_limits<std::int32_t>::max();
    derating.apply(tuning, false, kStraight);
    EXPECT_DOUBLE_EQ(derating.speedScale(), before + 0.03);  // the hold is out of reach now
    EXPECT_EQ(derating.saturationCounter(), 22);
}

TEST(SaturationDerating, ReadsItsSettingsLiveOnEveryStep) {
    UnifiedMotionPidConfig tuning;
    SaturationDerating derating;
    derating.apply(tuning, true, kDrifting);
    EXPECT_DOUBLE_EQ(derating.speedScale(), 0.9);
    // The new factor applies immediately: 0.9 * 0.5 = 0.45.
    tuning.saturation_derating_factor = 0.5;
    derating.apply(tuning, true, kDrifting);
    EXPECT_DOUBLE_EQ(derating.speedScale(), 0.45);
    // With the threshold raised to 0.05, a drift of 0.02 no longer counts, so speed is unchanged.
    tuning.heading_saturation_error_rad = 0.05;
    derating.apply(tuning, true, kDrifting);
    EXPECT_DOUBLE_EQ(derating.speedScale(), 0.45);

    tuning.saturation_hold_cycles = 1;
    tuning.saturation_recovery_rate = 0.5;
    // A hold of one lets the first calm cycle recover, adding the rate of 0.5 to reach 0.95.
    derating.apply(tuning, false, kStraight);
    EXPECT_DOUBLE_EQ(derating.speedScale(), 0.95);
}
