/*
 * Checks how a turn-axis text is parsed into a yaw-rate axis mode and sign, and how an IIMU uses
 * that choice. A valid text takes at most one leading minus and is matched regardless of case,
 * with aliases and with space, hyphen or underscore separators. An invalid text throws
 * std::invalid_argument that quotes it byte for byte. A stub IMU supplies fixed gyro readings
 * through read, so getYawRate and getYawRateAxisModeName can be checked for each mode, including
 * that a rejected text keeps the previous mode.
 */
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <stdexcept>
#include <string>

#include "libkelm-hal/src/IIMU.hpp"

namespace {

using libkelm::hal::imu::IIMU;
using libkelm::hal::imu::parseTurnAxisConfig;
using libkelm::hal::imu::YawRateAxisMode;

struct ParseCase {
    std::string text;
    YawRateAxisMode mode;
    float sign;
};

void PrintTo(const ParseCase& c, std::ostream* out) {
    *out << '"' << c.text << '"';
}

class ParseTurnAxisTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTurnAxisTest, SelectsAxisAndSign) {
    const ParseCase c = GetParam();
    const auto config = parseTurnAxisConfig(c.text);
    EXPECT_EQ(config.mode, c.mode);
    EXPECT_EQ(config.sign, c.sign);
}

// The empty text and a lone minus both select world_z, yaw and heading are aliases of it, and a
// bare x, y or z names a body axis.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseTurnAxisTest,
    testing::Values(ParseCase{"", YawRateAxisMode::world_z, 1.0f}, ParseCase{"-", YawRateAxisMode::world_z, -1.0f},
                    ParseCase{"world_z", YawRateAxisMode::world_z, 1.0f},
                    ParseCase{"YAW", YawRateAxisMode::world_z, 1.0f},
                    ParseCase{"-Heading", YawRateAxisMode::world_z, -1.0f},
                    ParseCase{"Body X", YawRateAxisMode::body_x, 1.0f},
                    ParseCase{"-body-x", YawRateAxisMode::body_x, -1.0f},
                    ParseCase{"x", YawRateAxisMode::body_x, 1.0f}, ParseCase{"-Y", YawRateAxisMode::body_y, -1.0f},
                    ParseCase{"body_y", YawRateAxisMode::body_y, 1.0f},
                    ParseCase{"-z", YawRateAxisMode::body_z, -1.0f},
                    ParseCase{"BODY_Z", YawRateAxisMode::body_z, 1.0f}));

class InvalidTurnAxisTest : public testing::TestWithParam<std::string> {};

// Leading or trailing spaces, a doubled minus and trailing characters are all refused, so the
// whole text must match.
TEST_P(InvalidTurnAxisTest, NamesTheInputUnchanged) {
    const std::string text = GetParam();
    try {
        parseTurnAxisConfig(text);
        FAIL() << "accepted " << text;
    } catch (const std::invalid_argument& error) {
        EXPECT_EQ(std::string(error.what()), "Invalid turn axis mode '" + text +
                                                 "'. Expected one of: [-]world_z, [-]body_x, [-]body_y, "
                                                 "[-]body_z");
    }
}

// Bytes above 0x7f (here UTF-8 and lone Latin-1 bytes) are negative as char: they must pass through
// the lower-casing untouched.
INSTANTIATE_TEST_SUITE_P(Texts, InvalidTurnAxisTest,
                         testing::Values("--x", " x", "x ", "roll", "World_Z2", "b\xC3\xB6" "dy_x", "\xFF",
                                         "-\xC4\xB0"));

// An IMU that reports fixed readings through `read` only, so the contract's default angular
// velocity is what getYawRate sees.
class FixedImu : public IIMU {
public:
    explicit FixedImu(std::array<float, 3> gyro) : gyro_(gyro) {}

    // The accelerometer and magnetometer values differ from every gyro value, so a yaw rate read
    // from the wrong array would fail the comparison.
    void read(float* accel, float* gyro, float* mag) override {
        for (int i = 0; i < 3; ++i) {
            accel[i] = 100.0f + i;
            gyro[i] = gyro_[i];
            mag[i] = 200.0f + i;
        }
    }
    void calibrate() override {}
    float getHeading() override { return 0.0f; }
    void getLinearAcceleration(float*) override {}
    void getIntegratedVelocity(float*) override {}
    void resetIntegratedVelocity() override {}
    bool waitForReady(int) override { return true; }

private:
    std::array<float, 3> gyro_;
};

struct YawRateCase {
    std::string axis;
    float yawRate;
    std::string name;
};

void PrintTo(const YawRateCase& c, std::ostream* out) {
    *out << '"' << c.axis << '"';
}

class YawRateTest : public testing::TestWithParam<YawRateCase> {};

// With gyro {0.5, −2, 3.25}, world_z and body_z both read the z component here, −y gives −(−2) =
// 2, and the reported name never carries the sign.
TEST_P(YawRateTest, ReadsTheSelectedComponentWithItsSign) {
    const YawRateCase c = GetParam();
    FixedImu imu({0.5f, -2.0f, 3.25f});
    imu.setYawRateAxisMode(c.axis);
    EXPECT_EQ(imu.getYawRate(), c.yawRate);
    EXPECT_EQ(imu.getYawRateAxisModeName(), c.name);
}

INSTANTIATE_TEST_SUITE_P(Axes, YawRateTest,
                         testing::Values(YawRateCase{"world_z", 3.25f, "world_z"},
                                         YawRateCase{"body_z", 3.25f, "body_z"},
                                         YawRateCase{"-yaw", -3.25f, "world_z"},
                                         YawRateCase{"x", 0.5f, "body_x"},
                                         YawRateCase{"-body_x", -0.5f, "body_x"},
                                         YawRateCase{"-y", 2.0f, "body_y"}));

// The failed set throws before anything is stored: after "-x" then "--x" the mode is still body_x
// with sign −1, giving −0.5.
TEST(YawRateAxis, StartsAtWorldZAndKeepsItsStateAfterAnInvalidText) {
    FixedImu imu({0.5f, -2.0f, 3.25f});
    EXPECT_EQ(imu.getYawRateAxisModeName(), "world_z");
    EXPECT_EQ(imu.getYawRate(), 3.25f);
    imu.setYawRateAxisMode("-x");
    EXPECT_THROW(imu.setYawRateAxisMode("--x"), std::invalid_argument);
    EXPECT_EQ(imu.getYawRateAxisModeName(), "body_x");
    EXPECT_EQ(imu.getYawRate(), -0.5f);
}

}  // namespace
