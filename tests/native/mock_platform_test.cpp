/*
 * Exercises the mock robot platform, first as bare port storage (analog, digital, IMU and a simple
 * per-update motor model) and then with a simulator attached, whose pose, encoders, back-EMF, yaw
 * rate and bound sensors take over the reads. Each fixture owns a fresh MockPlatform, and a test
 * attaches the simulator through configureSim before driving motors. Results are checked exactly
 * against a separate SimWorld given the same commands and time steps. Later groups cover auto-tick
 * driven by an injectable clock, the motor command latch that passes only stop commands, and the
 * locking between command and read threads.
 */
#include "libkelm-platforms/mock/core/MockPlatform.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

#include "libkelm-map/WorldMap.hpp"
#include "libkelm-sim/SimWorld.hpp"

namespace {

using platform::mock::core::MockPlatform;
using platform::mock::core::MotorDir;
using platform::mock::core::ServoMode;
using libkelm::map::WorldMap;
using libkelm::sim::Pose2D;
using libkelm::sim::RobotConfig;
using libkelm::sim::SimMotorMap;
using libkelm::sim::SimWorld;

// Float value of pi, used as the bound for wrapped headings and as a table entry that must stay
// positive rather than flip to minus pi.
constexpr float kPiF = 3.1415927f;

// A platform of its own per test: the process-wide one keeps its state for the whole process.
class MockPlatformTest : public ::testing::Test {
protected:
    // Attaches a simulator with default robot config, default motor map and an empty world map,
    // placing the robot at start; a second call replaces the simulator.
    void attach(const Pose2D& start = {}) { platform.configureSim(RobotConfig{}, SimMotorMap{}, WorldMap{}, start); }
    // Number of poses the simulator has recorded; it already holds one entry, the start pose,
    // right after attach.
    std::size_t traceSize() { return platform.sim()->trace().size(); }

    // Constructed per test, so no port values, latch or auto-tick settings leak from one test into
    // the next.
    MockPlatform platform;
};

// ---- Port state without a simulator ----

TEST_F(MockPlatformTest, FreshPlatformReadsItsInitialState) {
    // Ports 0 to 5 are analog; the two accepted values allow one step of read noise.
    for (std::uint8_t port = 0; port < 6; ++port) {
        const auto value = platform.getAnalog(port);
        EXPECT_TRUE(value == 511 || value == 512) << "port " << int(port) << " read " << value;
    }
    // Sixteen digital ports, all clear, so the packed raw word is zero.
    for (std::uint8_t port = 0; port < 16; ++port) EXPECT_FALSE(platform.getDigital(port));
    EXPECT_EQ(platform.getDigitalRaw(), 0);
    // IMU reads carry noise, so near-comparisons are used; resting values are zero rotation,
    // gravity on Z and a unit field on Z.
    EXPECT_NEAR(platform.getGyroX(), 0.0f, 0.06f);
    EXPECT_NEAR(platform.getAccelZ(), 9.81f, 0.06f);
    EXPECT_NEAR(platform.getMagZ(), 1.0f, 0.06f);
    for (std::uint8_t port = 0; port < 5; ++port) {
        EXPECT_EQ(platform.getMotorPosition(port), 0);
        EXPECT_EQ(platform.getBemf(port), 0.0f);
    }
    // init and update succeed with no simulator attached.
    EXPECT_TRUE(platform.init());
    EXPECT_TRUE(platform.update());
    EXPECT_FALSE(platform.hasSim());
    EXPECT_EQ(platform.sim(), nullptr);
}

// Analog port 6, digital port 16 and motor port 4 fall outside their ranges: writes are dropped
// and reads return zero.
TEST_F(MockPlatformTest, OutOfRangePortsAreIgnoredAndReadZero) {
    platform.setAnalogValue(6, 100);
    EXPECT_EQ(platform.getAnalog(6), 0);
    EXPECT_EQ(platform.getAnalog(255), 0);
    platform.setDigitalValue(16, true);
    EXPECT_EQ(platform.getDigitalRaw(), 0);
    EXPECT_FALSE(platform.getDigital(16));
    platform.setMotor(4, MotorDir::Forward, 400);
    platform.setMotorVelocity(4, 100);
    platform.setServo(4, ServoMode::Enabled, 2000);
    platform.update();
    EXPECT_EQ(platform.getMotorPosition(4), 0);
    EXPECT_EQ(platform.getBemf(4), 0.0f);
}

// A value of 2000 clamps to the 1023 top, and the read may be one lower because of noise.
TEST_F(MockPlatformTest, AnalogValuesAreClampedStoredAndReadWithSmallNoise) {
    platform.setAnalogValue(2, 2000);
    const auto high = platform.getAnalog(2);
    EXPECT_TRUE(high == 1022 || high == 1023) << high;
    platform.setAnalogValue(3, 0);
    EXPECT_EQ(platform.getAnalog(3), 0);  // negative noise clamps to 0
    platform.setAnalogValue(4, 300);
    const auto mid = platform.getAnalog(4);
    EXPECT_TRUE(mid == 299 || mid == 300) << mid;
}

TEST_F(MockPlatformTest, DigitalBitsFollowTheirPorts) {
    platform.setDigitalValue(0, true);
    platform.setDigitalValue(15, true);
    platform.setDigitalValue(3, true);
    platform.setDigitalValue(3, false);
    // Bits 0 and 15 stay set and bit 3 was cleared again, giving 0x8001.
    EXPECT_EQ(platform.getDigitalRaw(), 0x8001);
    EXPECT_TRUE(platform.getDigital(15));
    EXPECT_FALSE(platform.getDigital(3));
}

// Parameters are raw direction value, duty and expected signed percent; 2 is forward and 1 is
// reverse.
class SignedPercentTest : public ::testing::TestWithParam<std::tuple<int, std::uint32_t, int>> {};

TEST_P(SignedPercentTest, DirectionAndDutyGiveTheSignedPercent) {
    const auto [dir, duty, expected] = GetParam();
    MockPlatform platform;
    EXPECT_EQ(platform.motorCommandToSignedPercent(static_cast<MotorDir>(dir), duty), expected);
}

// Every row matches duty times 100 over 400, truncated: 203 gives 50.75, so -50; 3 gives 0;
// 0xFFFFFFFF gives -1073741823 with no overflow. Direction 0 and the unknown value 7 both give 0.
INSTANTIATE_TEST_SUITE_P(Table, SignedPercentTest,
                         ::testing::Values(std::make_tuple(2, 400u, 100), std::make_tuple(1, 203u, -50),
                                           std::make_tuple(0, 400u, 0), std::make_tuple(7, 400u, 0),
                                           std::make_tuple(2, 3u, 0),
                                           std::make_tuple(1, 0xFFFFFFFFu, -1073741823)));

// Setting the motor does not move it; each update adds 0.1 tick at full forward, so 10 updates
// reach position 1 with back-EMF 12.
TEST_F(MockPlatformTest, MotorModelStepsOnlyOnUpdate) {
    platform.setMotor(0, MotorDir::Forward, 400);
    EXPECT_EQ(platform.getMotorPosition(0), 0);
    for (int i = 0; i < 10; ++i) platform.update();
    EXPECT_EQ(platform.getMotorPosition(0), 1);
    EXPECT_NEAR(platform.getBemf(0), 12.0f, 0.05f);
    // Turning off zeroes back-EMF but keeps the accumulated position.
    platform.setMotor(0, MotorDir::Off, 0);
    platform.update();
    EXPECT_EQ(platform.getBemf(0), 0.0f);
    EXPECT_EQ(platform.getMotorPosition(0), 1);
}

// Negative velocity becomes reverse direction with duty 250: 16 steps of 0.0625 tick sum to one
// tick backwards, and back-EMF scales to -7.5.
TEST_F(MockPlatformTest, VelocityCommandStoresSignAsDirectionAndMagnitudeAsDuty) {
    platform.setMotorVelocity(1, -250);
    for (int i = 0; i < 16; ++i) platform.update();  // 16 steps of -0.1 * 250/400 ticks
    EXPECT_EQ(platform.getMotorPosition(1), -1);
    EXPECT_NEAR(platform.getBemf(1), -12.0f * 250.0f / 400.0f, 0.05f);
}

// The magnitude of INT32_MIN cannot be represented as a positive int32, so this checks it is taken
// without wrapping.
TEST_F(MockPlatformTest, MostNegativeVelocityKeepsItsMagnitude) {
    platform.setMotorVelocity(2, std::numeric_limits<std::int32_t>::min());
    platform.update();
    // 2^31 / 400 = 5368709.12 full speeds backwards; a wrapped magnitude would read 0 or forwards.
    EXPECT_NEAR(platform.getBemf(2), -12.0f * 5368709.12f, 64.0f);
}

// The nine arguments fill gyro, accel and mag X, Y, Z in that order.
TEST_F(MockPlatformTest, ImuValuesAreReplacedInArgumentOrder) {
    platform.setIMUValues(1, 2, 3, 4, 5, 6, 7, 8, 9);
    const float values[] = {platform.getGyroX(), platform.getGyroY(), platform.getGyroZ(),
                            platform.getAccelX(), platform.getAccelY(), platform.getAccelZ(),
                            platform.getMagX(), platform.getMagY(), platform.getMagZ()};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(values[i], float(i + 1), 0.06f) << "value " << i;
}

// Gyro X rests at zero, so every read is pure noise. With 20000 draws the mean's standard error is
// about 0.00007, well inside the 0.0005 tolerance.
TEST_F(MockPlatformTest, ImuNoiseHasMeanZeroAndDeviationOneHundredth) {
    constexpr int kDraws = 20000;
    double sum = 0.0;
    double sumSquares = 0.0;
    for (int i = 0; i < kDraws; ++i) {
        const double n = platform.getGyroX();
        sum += n;
        sumSquares += n * n;
    }
    const double mean = sum / kDraws;
    // Population deviation from the mean of squares minus the squared mean.
    const double deviation = std::sqrt(sumSquares / kDraws - mean * mean);
    EXPECT_NEAR(mean, 0.0, 0.0005);
    EXPECT_NEAR(deviation, 0.01, 0.0005);
}

// instance() is a single shared object, which is why the fixture builds its own platform instead.
TEST_F(MockPlatformTest, InstanceIsOneObject) { EXPECT_EQ(&MockPlatform::instance(), &MockPlatform::instance()); }

// ---- Simulator attachment and odometry origin ----

TEST_F(MockPlatformTest, AttachPlacesTheRobotAndTheOrigin) {
    // Start pose facing +y, a quarter turn; the odometry origin is taken from it, so the relative
    // pose starts at zero.
    attach({50.0f, 30.0f, 1.5707964f});
    ASSERT_TRUE(platform.hasSim());
    const Pose2D pose = platform.simPose();
    EXPECT_EQ(pose.x, 50.0f);
    EXPECT_EQ(pose.y, 30.0f);
    EXPECT_EQ(pose.theta, 1.5707964f);
    const Pose2D relative = platform.simRelativePose();
    EXPECT_EQ(relative.x, 0.0f);
    EXPECT_EQ(relative.y, 0.0f);
    EXPECT_EQ(relative.theta, 0.0f);
}

// Rotating the world offset (10, 0) into a frame facing +y gives x = cos(pi/2)*10 = 0 and y =
// -sin(pi/2)*10 = -10.
TEST_F(MockPlatformTest, RelativePoseIsInTheFrameOfTheOrigin) {
    attach({50.0f, 30.0f, 1.5707964f});
    platform.sim()->setPose({60.0f, 30.0f, 1.5707964f});
    const Pose2D relative = platform.simRelativePose();
    EXPECT_NEAR(relative.x, 0.0f, 1e-5f);
    EXPECT_NEAR(relative.y, -10.0f, 1e-5f);  // moving along +x while facing +y is moving right
    EXPECT_EQ(relative.theta, 0.0f);
}

// Parameters are origin heading, current heading and expected relative heading.
class HeadingWrapTest : public ::testing::TestWithParam<std::tuple<float, float, float>> {};

TEST_P(HeadingWrapTest, RelativeHeadingWrapsIntoHalfTurns) {
    const auto [origin, heading, expected] = GetParam();
    MockPlatform platform;
    platform.configureSim(RobotConfig{}, SimMotorMap{}, WorldMap{}, {0.0f, 0.0f, origin});
    platform.sim()->setPose({0.0f, 0.0f, heading});
    EXPECT_FLOAT_EQ(platform.simRelativePose().theta, expected);
}

// -3 to 3 differs by 6, which wraps to 6 - 2*pi = -0.2831855; a difference of exactly pi stays
// +pi.
INSTANTIATE_TEST_SUITE_P(Table, HeadingWrapTest,
                         ::testing::Values(std::make_tuple(-3.0f, 3.0f, -0.2831855f),
                                           std::make_tuple(3.0f, -3.0f, 0.2831855f),
                                           std::make_tuple(0.0f, kPiF, kPiF),
                                           std::make_tuple(0.5f, 1.0f, 0.5f)));

// Near 1e9, adjacent floats are 64 apart, so subtracting 2*pi at a time leaves the value
// unchanged; the read must still return a heading within a half turn.
TEST_F(MockPlatformTest, HugeOriginHeadingDoesNotHang) {
    attach({0.0f, 0.0f, 1.0e9f});
    platform.sim()->setPose({0.0f, 0.0f, 0.0f});
    const float theta = platform.simRelativePose().theta;
    EXPECT_LE(std::fabs(theta), kPiF);
}

// resetSimOrigin moves the origin to the pose the simulator has now, so the relative pose goes
// back to zero.
TEST_F(MockPlatformTest, ResetOriginCapturesTheCurrentPose) {
    attach({10.0f, 20.0f, 0.3f});
    platform.sim()->setPose({40.0f, -5.0f, 2.0f});
    platform.resetSimOrigin();
    const Pose2D relative = platform.simRelativePose();
    EXPECT_EQ(relative.x, 0.0f);
    EXPECT_EQ(relative.y, 0.0f);
    EXPECT_EQ(relative.theta, 0.0f);
}

// After detach, tickSim and resetSimOrigin do nothing, and pose, relative pose and yaw rate read
// zero.
TEST_F(MockPlatformTest, WithoutSimulatorTheSimulatorReadsAreZero) {
    attach({10.0f, 20.0f, 0.3f});
    platform.detachSim();
    EXPECT_FALSE(platform.hasSim());
    platform.tickSim(0.1f);
    platform.resetSimOrigin();
    const Pose2D pose = platform.simPose();
    const Pose2D relative = platform.simRelativePose();
    EXPECT_EQ(pose.x + pose.y + pose.theta, 0.0f);
    EXPECT_EQ(relative.x + relative.y + relative.theta, 0.0f);
    EXPECT_EQ(platform.simYawRate(), 0.0f);
}

// Commands given before attach are not replayed into the new simulator; only those given after it
// move the robot.
TEST_F(MockPlatformTest, CommandsReachOnlyTheSimulatorAttachedWhenTheyAreGiven) {
    platform.setMotor(0, MotorDir::Forward, 400);
    platform.setMotor(1, MotorDir::Forward, 400);
    attach();
    platform.tickSim(0.1f);
    EXPECT_EQ(platform.simPose().x, 0.0f);  // not replayed
    platform.setMotor(0, MotorDir::Forward, 400);
    platform.setMotor(1, MotorDir::Forward, 400);
    platform.tickSim(0.1f);

    // Forward at duty 400 is 100 percent, so a reference given 100 on both wheels and the same
    // step must land on the same x exactly.
    SimWorld reference;
    reference.setMotorCommand(0, 100);
    reference.setMotorCommand(1, 100);
    reference.tick(0.1f);
    EXPECT_GT(platform.simPose().x, 0.0f);
    EXPECT_EQ(platform.simPose().x, reference.pose().x);
}

// A velocity command reaches the simulator as a velocity command, and reverse 203 as -50 percent.
TEST_F(MockPlatformTest, SimulatorAnswersEncoderBackEmfAndGyroZ) {
    attach();
    platform.setMotorVelocity(1, -250);  // the right wheel
    platform.setMotor(0, MotorDir::Reverse, 203);  // the left wheel, -50 %
    platform.tickSim(0.1f);

    SimWorld reference;
    reference.setMotorVelocityCommand(1, -250);
    reference.setMotorCommand(0, -50);
    reference.tick(0.1f);
    EXPECT_EQ(platform.sim()->wheelOmegaRight(), reference.wheelOmegaRight());
    EXPECT_EQ(platform.sim()->wheelOmegaLeft(), reference.wheelOmegaLeft());
    EXPECT_EQ(platform.getMotorPosition(1), reference.motorPositionTicks(1));
    EXPECT_EQ(platform.getBemf(1), static_cast<float>(reference.motorBemf(1)));
    EXPECT_NE(platform.getMotorPosition(1), 0);
    // Gyro Z adds read noise to the simulated yaw rate, while simYawRate returns it exactly.
    EXPECT_NEAR(platform.getGyroZ(), reference.yawRateRadS(), 0.06f);
    EXPECT_EQ(platform.simYawRate(), reference.yawRateRadS());
}

// An analog port bound to a simulated sensor returns that sensor's value with no noise on every
// read; unbound port 1 keeps its stored value with noise.
TEST_F(MockPlatformTest, SimulatedSensorAnswersItsAnalogPortWithoutNoise) {
    attach();
    platform.sim()->attachDistanceSensor(2, 5.0f, 0.0f, 0.0f, 100.0f, "front");
    for (int i = 0; i < 20; ++i) EXPECT_EQ(platform.getAnalog(2), 275);  // nothing in range
    const auto unbound = platform.getAnalog(1);
    EXPECT_TRUE(unbound == 511 || unbound == 512);
}

// The second attach discards the line sensor, the wheel speeds and the forward command along with
// the old simulator.
TEST_F(MockPlatformTest, ReconfigureGivesAFreshSimulator) {
    attach({5.0f, 5.0f, 0.0f});
    platform.sim()->attachLineSensor(0, 5.0f, 0.0f, "line");
    platform.setMotor(0, MotorDir::Forward, 400);
    platform.tickSim(0.1f);
    attach({50.0f, 60.0f, 1.0f});
    EXPECT_EQ(platform.simPose().x, 50.0f);
    EXPECT_EQ(platform.simPose().y, 60.0f);
    EXPECT_EQ(platform.sim()->wheelOmegaLeft(), 0.0f);
    EXPECT_FALSE(platform.sim()->readAnalog(0).has_value());
    platform.tickSim(0.1f);
    EXPECT_EQ(platform.simPose().x, 50.0f);  // the old command is gone with the old simulator
}

// ---- Auto-tick ----

class AutoTickTest : public MockPlatformTest {
protected:
    // The clock is swapped for the fixture's now so steps are exact; commands come after attach so
    // they reach the simulator, and the reference gets the same 100 percent commands.
    void SetUp() override {
        attach();
        platform.setClockSource([this] { return now; });
        platform.setMotor(0, MotorDir::Forward, 400);
        platform.setMotor(1, MotorDir::Forward, 400);
        reference.setMotorCommand(0, 100);
        reference.setMotorCommand(1, 100);
    }
    // The platform's simulator must stand where the reference stands after the expected steps.
    void expectSteps(std::initializer_list<float> steps) {
        // Advances the reference by the expected steps so it can be compared with the platform's
        // simulator.
        for (float dt : steps) reference.tick(dt);
        EXPECT_EQ(platform.simPose().x, reference.pose().x);
        EXPECT_EQ(traceSize(), reference.trace().size() + 1);  // + the start pose of the attach
    }

    // Fake clock in seconds, read through the lambda set in SetUp.
    double now = 10.0;
    SimWorld reference;
};

// Enabling at 10.0 sets the reference time, so the read at 10.02 steps 0.02. At 11.0 the 0.98 s
// gap is capped to the default 0.05 step.
TEST_F(AutoTickTest, ReadsAdvanceByClockTimeCappedAtTheMaximumStep) {
    platform.setAutoTickEnabled(true);
    EXPECT_TRUE(platform.isAutoTickEnabled());
    now = 10.02;
    platform.getAnalog(0);
    expectSteps({static_cast<float>(10.02 - 10.0)});
    now = 11.0;
    platform.getAnalog(5);
    expectSteps({0.05f});  // the rest of the second is dropped
    now = 11.01;
    platform.getGyroZ();
    expectSteps({static_cast<float>(11.01 - 11.0)});
    platform.autoTickIfEnabled();
    expectSteps({});  // no time passed
}

// -1, 0 and NaN are each rejected and leave the maximum step at 0.05, so one second of clock time
// still yields a 0.05 step; 0.2 is accepted.
TEST_F(AutoTickTest, NonPositiveAndNanMaximumStepsAreIgnored) {
    platform.setAutoTickEnabled(true);
    for (float bad : {-1.0f, 0.0f, std::numeric_limits<float>::quiet_NaN()}) {
        platform.setAutoTickMaxStep(bad);
        now += 1.0;
        platform.autoTickIfEnabled();
        expectSteps({0.05f});
    }
    platform.setAutoTickMaxStep(0.2f);
    now += 1.0;
    platform.autoTickIfEnabled();
    expectSteps({0.2f});
}

// Encoder, back-EMF, digital, other IMU axes and simulator pose reads do not step the simulator;
// only an in-range analog read does.
TEST_F(AutoTickTest, OnlyAnalogGyroZAndOdometryReadsTick) {
    platform.setAutoTickEnabled(true);
    now = 12.0;
    platform.getMotorPosition(0);
    platform.getBemf(0);
    platform.getDigital(0);
    platform.getGyroX();
    platform.getAccelZ();
    platform.simPose();
    platform.simRelativePose();
    platform.simYawRate();
    platform.hasSim();
    platform.getAnalog(6);  // no such port: returns before the step
    expectSteps({});
    platform.getAnalog(3);  // a port without a simulated sensor still ticks
    expectSteps({0.05f});
}

// With auto-tick off, reads and autoTickIfEnabled leave the simulator still, and only explicit
// tickSim moves it.
TEST_F(AutoTickTest, DisabledAutoTickNeverMovesTheSimulator) {
    now = 20.0;
    platform.getAnalog(0);
    platform.getGyroZ();
    platform.autoTickIfEnabled();
    expectSteps({});
    platform.tickSim(0.1f);
    expectSteps({0.1f});
}

// Enabling at 50.0 restarts the reference time there, so the 40 s since SetUp are not counted.
TEST_F(AutoTickTest, EnablingRestartsTheReferenceTime) {
    now = 50.0;
    platform.setAutoTickEnabled(true);
    now = 50.01;
    platform.getAnalog(0);
    expectSteps({static_cast<float>(50.01 - 50.0)});
}

// Going back to 9.0 produces no step but resets the reference to 9.0, so 9.03 then yields 0.03.
TEST_F(AutoTickTest, ClockGoingBackwardsGivesNoStepAndMovesTheReferenceBack) {
    platform.setAutoTickEnabled(true);
    now = 9.0;
    platform.getAnalog(0);
    expectSteps({});
    now = 9.03;
    platform.getAnalog(0);
    expectSteps({static_cast<float>(9.03 - 9.0)});
}

// Enabled state and the 0.2 maximum step survive detach. With nothing attached the clock is not
// read, so the reference stays at 10.0, and 20 s later the first read steps the capped 0.2.
TEST_F(AutoTickTest, SettingsSurviveDetachAndReattach) {
    platform.setAutoTickEnabled(true);
    platform.setAutoTickMaxStep(0.2f);
    platform.detachSim();
    now = 30.0;
    platform.getAnalog(0);  // nothing attached: the clock is not read
    attach();
    platform.setMotor(0, MotorDir::Forward, 400);
    platform.setMotor(1, MotorDir::Forward, 400);
    // The reattached simulator starts afresh, so the reference is rebuilt to match.
    reference = SimWorld();
    reference.setMotorCommand(0, 100);
    reference.setMotorCommand(1, 100);
    platform.getAnalog(0);  // the time since enabling counts, up to the maximum step
    expectSteps({0.2f});
}

// With the default clock, a 5 ms sleep gives one positive step: start pose plus one trace entry.
TEST_F(MockPlatformTest, DefaultClockAdvancesTheSimulatorByRealTime) {
    attach();
    platform.setMotor(0, MotorDir::Forward, 400);
    platform.setMotor(1, MotorDir::Forward, 400);
    platform.setAutoTickEnabled(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    platform.getAnalog(0);
    EXPECT_GT(platform.simPose().x, 0.0f);
    EXPECT_EQ(traceSize(), 2u);
}

// ---- Command latch ----

TEST_F(MockPlatformTest, LatchedCommandsDropAllButStops) {
    // The forward command on port 0 is set before the latch and keeps running. After it, only
    // stops pass: off with duty 400 counts as a command, not a stop.
    platform.setMotor(0, MotorDir::Forward, 400);
    platform.latchMotorCommands();
    platform.setMotor(1, MotorDir::Reverse, 400);
    platform.setMotorVelocity(2, 250);
    platform.setMotor(3, MotorDir::Off, 400);  // no movement, yet not the stop command
    platform.update();
    EXPECT_NEAR(platform.getBemf(0), 12.0f, 0.05f);  // the command from before the latch stays
    EXPECT_EQ(platform.getBemf(1) + platform.getBemf(2) + platform.getBemf(3), 0.0f);
    platform.setMotor(0, MotorDir::Off, 0);
    platform.update();
    EXPECT_EQ(platform.getBemf(0), 0.0f);

    // The latch outlives attach: commands to the new simulator are dropped, and its wheel targets
    // stay zero.
    attach();
    platform.setMotor(0, MotorDir::Forward, 400);
    platform.setMotorVelocity(1, -250);
    EXPECT_EQ(platform.sim()->targetOmega(0), 0.0f);
    EXPECT_EQ(platform.sim()->targetOmega(1), 0.0f);
    platform.setMotorVelocity(1, 0);  // a stop too
}

// Threads command the wheels in tight loops while the latch is set and every slot stopped: a command
// that passed the latch before it was set must never land after the stop, in the port state or in
// the simulator.
TEST_F(MockPlatformTest, CommandsRacingTheLatchNeverOutlastTheStop) {
    // Each commander keeps going until it has sent 2000 commands after the stop flag, so late
    // commands certainly keep arriving.
    constexpr int kCommandsAfterTheStop = 2000;
    attach();
    std::atomic<int> commands{0};
    std::atomic<bool> stopped{false};
    std::vector<std::thread> commanders;
    for (std::uint8_t port = 0; port < 2; ++port) {
        commanders.emplace_back([&, port] {
            for (int sentAfterStop = 0; sentAfterStop < kCommandsAfterTheStop;) {
                if (port == 0) {
                    platform.setMotor(port, MotorDir::Forward, 400);
                } else {
                    platform.setMotorVelocity(port, 250);
                }
                commands.fetch_add(1);
                if (stopped.load()) ++sentAfterStop;
            }
        });
    }
    while (commands.load() < 1000) std::this_thread::yield();
    // Latch first, then stop every slot; a stop issued before the latch could be overwritten by a
    // command that follows it.
    platform.latchMotorCommands();
    for (std::uint8_t port = 0; port < 4; ++port) platform.setMotor(port, MotorDir::Off, 0);
    stopped.store(true);
    for (std::thread& commander : commanders) commander.join();

    EXPECT_EQ(platform.sim()->targetOmega(0), 0.0f);
    EXPECT_EQ(platform.sim()->targetOmega(1), 0.0f);
    // After detach, update runs the platform's own motor model, which shows that the port state
    // also holds the stop.
    platform.detachSim();
    platform.update();
    EXPECT_EQ(platform.getBemf(0), 0.0f);
    EXPECT_EQ(platform.getBemf(1), 0.0f);
}

// ---- Locks ----

// Commands take the state lock then the sim lock, reads the sim lock then the state lock; holding
// both at once would let these two threads deadlock.
TEST_F(MockPlatformTest, CommandsAndReadsInterleaveWithoutDeadlock) {
    // The simulator is attached halfway through, so reads switch from port state to simulator
    // while the commander keeps writing.
    constexpr int kRounds = 20000;
    std::thread commander([this] {
        for (int i = 0; i < kRounds; ++i) platform.setMotor(0, MotorDir::Forward, std::uint32_t(i % 400));
    });
    for (int i = 0; i < kRounds; ++i) {
        platform.getMotorPosition(0);
        platform.getBemf(0);
        if (i == kRounds / 2) attach();
    }
    commander.join();
    EXPECT_TRUE(platform.hasSim());
}

}  // namespace
