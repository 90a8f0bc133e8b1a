/*
 * Checks Servo against the mock platform's servo slots. A Servo claims one port from 0 to 3 in a
 * shared registry for its lifetime and stores its position as a float. It sends a mode and a
 * clamped, truncated unsigned 16-bit position only when a call asks it to. Tests seed slots with
 * preset and read them back with sentTo to see what a call sent. fullyDisableAll acts on every
 * port at once without changing stored positions.
 */
#include "libkelm-hal/src/Servo.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "case_names.hpp"
#include "libkelm-platforms/mock/core/MockPlatform.hpp"

namespace {

using libkelm::hal::servo::Servo;
using platform::mock::core::MockPlatform;
using platform::mock::core::ServoMode;

// Servos command the process-wide platform; each test reads back the slot it drives.
struct Sent {
    ServoMode mode;
    std::uint16_t position;

    // Defaulted equality compares both mode and position, so EXPECT_EQ can check a whole Sent.
    bool operator==(const Sent&) const = default;
};

Sent sentTo(int port) {
    const auto slot = static_cast<std::uint8_t>(port);
    return {MockPlatform::instance().getServoMode(slot), MockPlatform::instance().getServoPosition(slot)};
}

void preset(int port, Sent state) {
    MockPlatform::instance().setServo(static_cast<std::uint8_t>(port), state.mode, state.position);
}

// Looks into the registry directly to see which ports a live Servo holds.
bool isClaimed(int port) {
    return Servo::registry_.ports.contains(port);
}

void PrintTo(const Sent& sent, std::ostream* out) {
    *out << "{mode " << static_cast<int>(sent.mode) << ", position " << sent.position << "}";
}

// No servo call in these tests sends this slot value, so finding it afterwards shows nothing was
// sent.
constexpr Sent kUntouched{ServoMode::FullyDisabled, 777};

TEST(Servo, ConstructionSendsNothingAndStartsAtPosition0) {
    preset(1, kUntouched);
    const Servo servo(1);
    EXPECT_EQ(servo.getPosition(), 0.0f);
    EXPECT_EQ(servo.port, 1);
    EXPECT_EQ(sentTo(1), kUntouched);
}

TEST(Servo, SetPositionEnablesAndSendsThePositionTruncated) {
    Servo servo(1);
    servo.setPosition(90.7f);
    EXPECT_EQ(servo.getPosition(), 90.7f);
    // The stored float keeps 90.7, while the slot receives 90.
    EXPECT_EQ(sentTo(1), (Sent{ServoMode::Enabled, 90}));
}

TEST(Servo, DisableAndEnableResendTheStoredPosition) {
    Servo servo(2);
    servo.setPosition(45.0f);
    servo.disable();
    EXPECT_EQ(sentTo(2), (Sent{ServoMode::Disabled, 45}));
    servo.enable();
    EXPECT_EQ(sentTo(2), (Sent{ServoMode::Enabled, 45}));
}

TEST(Servo, SmoothMoveCommandsTheTargetAtOnce) {
    Servo servo(0);
    servo.setSmoothPosition(120.0f, 10.0f, 0);
    EXPECT_EQ(servo.getPosition(), 120.0f);
    EXPECT_EQ(sentTo(0), (Sent{ServoMode::Enabled, 120}));
}

TEST(Servo, FullyDisableAllSwitchesEveryPortOffAndKeepsStoredPositions) {
    Servo servo(3);
    servo.setPosition(30.0f);
    // Ports 0 to 2 have no Servo object, yet they are switched off too.
    for (int port = 0; port < 3; ++port) {
        preset(port, {ServoMode::Enabled, 500});
    }

    Servo::fullyDisableAll();
    for (int port = 0; port <= 3; ++port) {
        // Fully disabling also sets the sent position in each slot to 0.
        EXPECT_EQ(sentTo(port), (Sent{ServoMode::FullyDisabled, 0})) << "port " << port;
    }
    EXPECT_EQ(servo.getPosition(), 30.0f);

    // Enabling afterwards resends the stored 30.
    servo.enable();
    EXPECT_EQ(sentTo(3), (Sent{ServoMode::Enabled, 30}));
}

TEST(Servo, DestructionReleasesThePortAndSendsNothing) {
    {
        Servo servo(2);
        servo.setPosition(60.0f);
        EXPECT_TRUE(isClaimed(2));
    }
    EXPECT_FALSE(isClaimed(2));
    EXPECT_EQ(sentTo(2), (Sent{ServoMode::Enabled, 60}));
}

TEST(Servo, PortOutsideZeroToThreeThrowsAndClaimsNothing) {
    for (const int port : {-1, 4, 255}) {
        EXPECT_THROW(
            {
                try {
                    Servo servo(port);
                } catch (const std::out_of_range& error) {
                    EXPECT_STREQ(error.what(), "Port number out of range");
                    throw;
                }
            },
            std::out_of_range)
            << "port " << port;
        // A failed construction leaves the port unclaimed.
        EXPECT_FALSE(isClaimed(port)) << "port " << port;
    }
}

// A position with no unsigned 16-bit form is clamped to 0..65535 (NaN sends 0); the servo keeps
// the float it was given.
struct ClampCase {
    float position;
    std::uint16_t sent;
};

class ServoClamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P(ServoClamp, SendsTheClampedPositionAndStoresTheFloat) {
    const auto [position, sent] = GetParam();
    Servo servo(1);
    // Seeding the slot after construction ensures the value read back comes from setPosition.
    preset(1, kUntouched);

    servo.setPosition(position);
    EXPECT_EQ(sentTo(1), (Sent{ServoMode::Enabled, sent}));
    servo.disable();
    // disable resends the same clamped value with the Disabled mode.
    EXPECT_EQ(sentTo(1), (Sent{ServoMode::Disabled, sent}));

    if (std::isnan(position)) {
        EXPECT_TRUE(std::isnan(servo.getPosition()));
    } else {
        EXPECT_EQ(servo.getPosition(), position);
    }
}

constexpr float kInf = std::numeric_limits<float>::infinity();

// 1.99 truncates to 1 and 65535.5 to 65535. -0.5 and other negatives give 0, and anything above
// 65535, including +inf, gives 65535.
INSTANTIATE_TEST_SUITE_P(Positions, ServoClamp,
                         ::testing::Values(ClampCase{1.99f, 1}, ClampCase{-0.5f, 0}, ClampCase{-5.0f, 0},
                                           ClampCase{65535.0f, 65535}, ClampCase{65535.5f, 65535},
                                           ClampCase{70000.0f, 65535}, ClampCase{3.0e9f, 65535},
                                           ClampCase{kInf, 65535}, ClampCase{-kInf, 0},
                                           ClampCase{std::numeric_limits<float>::quiet_NaN(), 0}),
                         [](const auto& info) { return "Position" + case_names::number(info.param.position); });

}  // namespace
