/*
 * Checks OdometryBridge against the mock platform's simulator. Each read returns the simulated
 * pose relative to an origin held by the platform, converted from centimetres to metres and
 * rotated into the origin heading, along with the simulator's yaw rate. The fixture puts the
 * shared platform into a known state before and after each test, and attach() starts a simulator
 * whose start pose becomes the origin. The turn and drive helpers set motor ports 0 and 1, and
 * tickSim then advances time. Without a simulator every read is all zeros and the other calls
 * change nothing visible.
 */
#include "libkelm-hal/src/OdometryBridge.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <tuple>

#include <fmt/format.h>

#include "case_names.hpp"
#include "libkelm-map/WorldMap.hpp"
#include "libkelm-platforms/mock/core/MockPlatform.hpp"
#include "libkelm-sim/SimWorld.hpp"

namespace libkelm::hal::odometry_bridge {

// Compares all six fields exactly, so each table expectation must be the very float the bridge
// computes.
bool operator==(const OdometrySnapshot& a, const OdometrySnapshot& b) {
    return std::tie(a.x_m, a.y_m, a.heading_rad, a.vx_m_s, a.vy_m_s, a.yaw_rate_rad_s) ==
           std::tie(b.x_m, b.y_m, b.heading_rad, b.vx_m_s, b.vy_m_s, b.yaw_rate_rad_s);
}

void PrintTo(const OdometrySnapshot& s, std::ostream* out) {
    // Nine significant digits tell any two distinct floats apart, so a one-ulp mismatch shows up
    // in the failure message.
    out->precision(9);
    *out << "{" << s.x_m << ", " << s.y_m << ", " << s.heading_rad << ", " << s.vx_m_s << ", " << s.vy_m_s
         << ", " << s.yaw_rate_rad_s << "}";
}

}  // namespace libkelm::hal::odometry_bridge

namespace {

using libkelm::hal::odometry_bridge::OdometryBridge;
using libkelm::hal::odometry_bridge::OdometrySnapshot;
using libkelm::map::WorldMap;
using libkelm::sim::Pose2D;
using libkelm::sim::RobotConfig;
using libkelm::sim::SimMotorMap;
using platform::mock::core::MockPlatform;
using platform::mock::core::MotorDir;

// Value-initialised, so every field is zero: the answer whenever no simulator is attached.
constexpr OdometrySnapshot kZeros{};

// The bridge answers from the process-wide platform; each test leaves it without a simulator, with
// auto-tick off, the default clock and the motors stopped.
class OdometryBridgeTest : public ::testing::Test {
protected:
    void SetUp() override { rest(); }
    void TearDown() override { rest(); }

    static void rest() {
        platform().detachSim();
        platform().setAutoTickEnabled(false);
        platform().setClockSource({});
        // Stops every port the mock has, not only the two the helpers drive, so no test inherits a
        // running motor.
        for (std::uint8_t port = 0; port < MockPlatform::kMotorPorts; ++port) {
            platform().setMotor(port, MotorDir::Off, 0);
        }
    }
    static MockPlatform& platform() { return MockPlatform::instance(); }
    static void attach(const Pose2D& start = {}) {
        // Uses the default robot, motor map and an empty map; the start pose becomes the odometry
        // origin.
        platform().configureSim(RobotConfig{}, SimMotorMap{}, WorldMap{}, start);
    }
    // Left wheel back, right wheel forward: the robot turns on the spot, counter-clockwise.
    static void turnLeft() {
        platform().setMotor(0, MotorDir::Reverse, 200);
        platform().setMotor(1, MotorDir::Forward, 200);
    }
    static void driveForward() {
        platform().setMotor(0, MotorDir::Forward, 400);
        platform().setMotor(1, MotorDir::Forward, 400);
    }

    OdometryBridge bridge;
};

// The reset and kinematics calls must not create a simulator as a side effect, hence the hasSim
// check between the two reads.
TEST_F(OdometryBridgeTest, WithoutSimulatorEverythingReadsZeroAndChangesNothing) {
    EXPECT_EQ(bridge.readOdometry(), kZeros);
    bridge.resetLocalOdometry();
    bridge.resetCoprocessorOdometry();
    bridge.sendKinematicsConfig({}, {}, {});
    EXPECT_FALSE(platform().hasSim());
    EXPECT_EQ(bridge.readOdometry(), kZeros);
}

TEST_F(OdometryBridgeTest, DetachingGoesBackToZeros) {
    attach();
    driveForward();
    platform().tickSim(0.5f);
    ASSERT_NE(bridge.readOdometry(), kZeros);
    platform().detachSim();
    EXPECT_EQ(bridge.readOdometry(), kZeros);
}

class SnapshotValuesTest : public OdometryBridgeTest,
                           public ::testing::WithParamInterface<std::tuple<Pose2D, OdometrySnapshot>> {};

// Metres are float products with the float nearest 0.01, not the float nearest the exact quotient.
TEST_P(SnapshotValuesTest, PoseRelativeToTheOriginInMetres) {
    // The origin is the default start pose, so the pose set here is itself the offset the bridge
    // reports.
    const auto [relative, expected] = GetParam();
    attach();
    platform().sim()->setPose(relative);
    EXPECT_EQ(bridge.readOdometry(), expected);
}

// -20 cm times the float nearest 0.01 lands one ulp nearer zero than the float nearest -0.2, hence
// nextafter. 150 and -25 happen to give exactly 1.5 and -0.25.
INSTANTIATE_TEST_SUITE_P(
    Table, SnapshotValuesTest,
    ::testing::Values(std::make_tuple(Pose2D{150.0f, -25.0f, 0.5f}, OdometrySnapshot{1.5f, -0.25f, 0.5f}),
                      std::make_tuple(Pose2D{-20.0f, 0.0f, 0.0f},
                                      OdometrySnapshot{std::nextafter(-0.2f, 0.0f), 0.0f, 0.0f}),
                      std::make_tuple(Pose2D{0.0f, 0.0f, -3.0f}, OdometrySnapshot{0.0f, 0.0f, -3.0f})),
    [](const auto& info) {
        // Names each case after the pose's three components.
        const Pose2D& pose = std::get<0>(info.param);
        return fmt::format("X{}_Y{}_Heading{}", case_names::number(pose.x), case_names::number(pose.y),
                           case_names::number(pose.theta));
    });

TEST_F(OdometryBridgeTest, SnapshotIsInTheFrameOfTheOriginHeading) {
    attach({50.0f, 30.0f, 1.5707964f});
    // With the origin facing +y, a pose 100 cm further along +y is straight ahead. That gives
    // local x 1 m, local y 0 and a relative heading of exactly 0.
    platform().sim()->setPose({50.0f, 130.0f, 1.5707964f});  // 100 cm straight ahead
    const OdometrySnapshot snapshot = bridge.readOdometry();
    EXPECT_NEAR(snapshot.x_m, 1.0f, 1e-6f);
    EXPECT_NEAR(snapshot.y_m, 0.0f, 1e-6f);
    EXPECT_EQ(snapshot.heading_rad, 0.0f);
}

TEST_F(OdometryBridgeTest, YawRateIsTheSimulatorsAndTheVelocitiesStayZero) {
    attach();
    turnLeft();
    platform().tickSim(0.5f);
    const OdometrySnapshot snapshot = bridge.readOdometry();
    // Turning on the spot gives a positive yaw rate. The raw simulator theta equals the relative
    // heading because the origin heading is zero.
    EXPECT_GT(snapshot.yaw_rate_rad_s, 0.0f);
    EXPECT_EQ(snapshot.yaw_rate_rad_s, platform().simYawRate());
    EXPECT_EQ(snapshot.heading_rad, platform().simPose().theta);
    // The velocity fields stay zero even while the simulator is moving.
    EXPECT_EQ(snapshot.vx_m_s, 0.0f);
    EXPECT_EQ(snapshot.vy_m_s, 0.0f);
}

class ResetTest : public OdometryBridgeTest, public ::testing::WithParamInterface<void (OdometryBridge::*)()> {};

// The origin lives in the platform: a reset through one bridge is seen by every other.
TEST_P(ResetTest, ReadsAreRelativeToThePoseAtTheResetUntilTheSimulatorMoves) {
    // The non-zero start pose and a half-second drive make a stale origin visible: without the
    // reset, the read below would not be zero.
    attach({10.0f, 20.0f, 0.3f});
    driveForward();
    platform().tickSim(0.5f);
    // This second bridge performs the reset, calling either of the two members through the
    // parameter's member pointer.
    OdometryBridge other;
    (other.*GetParam())();
    const OdometrySnapshot atReset = bridge.readOdometry();
    EXPECT_EQ(std::tie(atReset.x_m, atReset.y_m, atReset.heading_rad), std::make_tuple(0.0f, 0.0f, 0.0f));
    platform().tickSim(0.1f);
    const OdometrySnapshot moved = bridge.readOdometry();
    EXPECT_GT(moved.x_m, 0.0f);
    // Driving straight along the reset heading moves the robot along local x only, so y stays
    // within 1e-4 m.
    EXPECT_NEAR(moved.y_m, 0.0f, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Resets, ResetTest,
                         ::testing::Values(&OdometryBridge::resetLocalOdometry,
                                           &OdometryBridge::resetCoprocessorOdometry),
                         [](const auto& info) {
                             // Picks the test name suffix by comparing the member function
                             // pointer.
                             return info.param == &OdometryBridge::resetLocalOdometry ? "LocalOdometry"
                                                                                      : "CoprocessorOdometry";
                         });

TEST_F(OdometryBridgeTest, ReadsAdvanceTheSimulatorOnlyWithAutoTick) {
    // The lambda captures now by reference, so each assignment to now moves the platform clock
    // between reads.
    double now = 5.0;
    platform().setClockSource([&now] { return now; });
    attach();
    driveForward();
    now = 5.02;
    const OdometrySnapshot withoutAutoTick = bridge.readOdometry();
    // With auto-tick off, 20 ms of clock time moves nothing, and the robot stays at the origin.
    EXPECT_EQ(withoutAutoTick, kZeros);

    platform().setAutoTickEnabled(true);
    now = 5.04;
    const OdometrySnapshot first = bridge.readOdometry();
    EXPECT_GT(first.x_m, 0.0f);
    // A read with no elapsed clock time adds no motion, so two reads at one clock value are
    // identical.
    const OdometrySnapshot again = bridge.readOdometry();  // no clock time passed
    EXPECT_EQ(again, first);
    now = 5.06;
    // After another 20 ms the robot has moved further along x.
    EXPECT_GT(bridge.readOdometry().x_m, first.x_m);
}

TEST_F(OdometryBridgeTest, WaitForResetSucceedsAtOnce) {
    // Zero, negative and positive timeouts all report success.
    for (int timeout : {0, -1, 1000}) {
        EXPECT_TRUE(bridge.waitForOdometryReset(timeout)) << timeout;
    }
}

}  // namespace
