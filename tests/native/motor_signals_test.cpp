/*
 * Checks two motor signal conversions against fixed tables. velocityCommand flips the sign for an
 * inverted motor and saturates into the symmetric range -INT_MAX..INT_MAX. truncateBemf turns a
 * float reading into an int by truncating toward zero and clamping to the int range, and sends NaN
 * and both infinities to 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>

#include "libkelm-hal/src/MotorSignals.hpp"

namespace {

using libkelm::hal::motor::truncateBemf;
using libkelm::hal::motor::velocityCommand;

constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

struct VelocityCase {
    int velocity;
    bool inverted;
    std::int32_t sent;
};

// Gives gtest a readable label for each parameter in failure output instead of the struct's raw
// bytes.
void PrintTo(const VelocityCase& c, std::ostream* out) {
    *out << c.velocity << (c.inverted ? " inverted" : "");
}

class VelocityCommandTest : public testing::TestWithParam<VelocityCase> {};

TEST_P(VelocityCommandTest, MirrorsForInvertedMotorsAndSaturates) {
    const VelocityCase c = GetParam();
    EXPECT_EQ(velocityCommand(c.velocity, c.inverted), c.sent);
}

// INT_MIN has no positive counterpart, so both INT_MIN cases saturate. Unmirrored it gives
// -INT_MAX and mirrored it gives INT_MAX, the same result as INT_MIN + 1 mirrored.
INSTANTIATE_TEST_SUITE_P(Values, VelocityCommandTest,
                         testing::Values(VelocityCase{120, false, 120}, VelocityCase{120, true, -120},
                                         VelocityCase{-7, true, 7}, VelocityCase{0, true, 0},
                                         VelocityCase{kIntMax, false, kIntMax},
                                         VelocityCase{kIntMax, true, -kIntMax},
                                         VelocityCase{kIntMin, false, -kIntMax},
                                         VelocityCase{kIntMin, true, kIntMax},
                                         VelocityCase{kIntMin + 1, true, kIntMax}));

struct BemfCase {
    float reading;
    int truncated;
};

void PrintTo(const BemfCase& c, std::ostream* out) {
    *out << c.reading;
}

class TruncateBemfTest : public testing::TestWithParam<BemfCase> {};

TEST_P(TruncateBemfTest, TruncatesTowardZeroWithinTheIntRange) {
    const BemfCase c = GetParam();
    EXPECT_EQ(truncateBemf(c.reading), c.truncated);
}

constexpr float kInf = std::numeric_limits<float>::infinity();

// 2147483520 is the largest float below 2^31 and passes through unchanged. 2^31 itself clamps to
// INT_MAX, and -2147483904, the next float below -2^31, clamps to INT_MIN. A finite 3e38 clamps,
// but the infinities read 0 like NaN.
INSTANTIATE_TEST_SUITE_P(
    Values, TruncateBemfTest,
    testing::Values(BemfCase{3.7f, 3}, BemfCase{-3.7f, -3}, BemfCase{-0.5f, 0}, BemfCase{0.0f, 0},
                    BemfCase{-2147483648.0f, kIntMin}, BemfCase{2147483520.0f, 2147483520},
                    BemfCase{2147483648.0f, kIntMax}, BemfCase{-2147483904.0f, kIntMin},
                    BemfCase{3e38f, kIntMax}, BemfCase{-3e38f, kIntMin},
                    BemfCase{std::numeric_limits<float>::quiet_NaN(), 0},
                    BemfCase{-std::numeric_limits<float>::quiet_NaN(), 0}, BemfCase{kInf, 0},
                    BemfCase{-kInf, 0}));

}  // namespace
