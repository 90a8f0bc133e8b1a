// The simulated robot: commands, wheel dynamics, body motion, readings, the time step and its
// collision-limited move, heading wrapping, and the steady-state cost of a tick.

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "case_names.hpp"
#include "libkelm-map/WorldMap.hpp"
#include "libkelm-sim/Collision.hpp"
#include "libkelm-sim/SimWorld.hpp"

// Every heap allocation of this test program is counted, so a test can show that a stretch of
// simulation allocates nothing.
namespace {
// Counts calls to the replaced operator new. Relaxed ordering is enough because each test reads
// the total on its own thread, before and after the work it measures.
std::atomic<long> allocations{0};
}  // namespace

// The replacement pair is malloc and free throughout; GCC cannot see that across the two operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return a null pointer, which would be taken for exhaustion and throw, so a
    // zero-byte request asks for one byte. The default array new forwards to this operator, so
    // new[] is counted too.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Both deletes hand memory back to free to match the malloc above; the sized form ignores the
// size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using libkelm::map::MapSegment;
using libkelm::map::SegmentKind;
using libkelm::map::WorldMap;
using libkelm::sim::DrivetrainKind;
using libkelm::sim::Pose2D;
using libkelm::sim::RobotConfig;
using libkelm::sim::SimMotorMap;
using libkelm::sim::SimWorld;
using libkelm::sim::wrapAngle;

// The float nearest pi. Expected values in this file are computed in float so they can be compared
// exactly with the simulator's results.
constexpr float kPi = 3.1415927f;

// A wall from (x0, y0) to (x1, y1) in centimetres. Width 0 is a bare line; in the map-change test,
// a width of 4 on a line at x = 14 blocks from x = 12.
MapSegment wall(float x0, float y0, float x1, float y1, float width = 0.0f) {
    return MapSegment{SegmentKind::Wall, x0, y0, x1, y1, width};
}

// The size defaults to 0 by 0 for tests that only need walls.
WorldMap mapWith(std::vector<MapSegment> segments, float width = 0.0f, float height = 0.0f) {
    WorldMap map;
    map.widthCm = width;
    map.heightCm = height;
    map.segments = std::move(segments);
    return map;
}

// Wheel speed after one tick from rest towards `target` with the default time constant 0.1 s.
float lagFromRest(float target, float dt) {
    // Exact first-order step from rest: k·dt is 1 - e^(-dt/τ), so the result is target × (1 -
    // decay). For target 15 and dt 0.1 this gives 15 × 0.632 ≈ 9.482 rad/s.
    const float decay = std::exp(-dt / 0.1f);
    const float k = (1.0f - decay) / dt;
    return (target * k) * dt;
}

// Exact comparison, for places where two routes must produce bit-identical poses rather than close
// ones.
void expectSamePose(const Pose2D& actual, const Pose2D& expected) {
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.theta, expected.theta);
}

SimMotorMap mecanum() {
    SimMotorMap motors;
    motors.kind = DrivetrainKind::MECANUM;
    return motors;
}

// ---- Value types ----

TEST(SimTypes, DefaultsAndDegreeConversionsUseFloatPi) {
    // Each default and conversion is compared exactly: a pose built from 180 degrees holds exactly
    // kPi, and 1 rad reads back as the float product 57.2957763671875, not a rounded value.
    EXPECT_EQ(SimMotorMap{}.ticks_to_rad, 0.004363323096185923f);
    EXPECT_EQ(SimMotorMap{}.velocity_units_per_second, 200.0f);
    EXPECT_EQ(Pose2D::fromDegrees(1, 2, 180).theta, kPi);
    EXPECT_EQ(Pose2D::fromDegrees(1, 2, 180).thetaDeg(), 180.0f);
    EXPECT_EQ((Pose2D{0, 0, 1.0f}.thetaDeg()), 57.2957763671875f);
}

// ---- Commands and the wheel lag ----

TEST(SimWorldDrive, HalfPowerForATenthOfASecondMovesStraightByTheFirstOrderLag) {
    SimWorld sim;
    sim.setPose(Pose2D{10, 20, 0});
    sim.setMotorCommand(0, 50);
    sim.setMotorCommand(1, 50);
    // Full scale is 30 rad/s, since 150 % clamps to 30 below, so 50 % is 15 rad/s.
    EXPECT_EQ(sim.targetOmega(0), 15.0f);
    sim.tick(0.1f);
    // One 0.1 s tick with τ = 0.1 s covers a whole time constant: 15 × (1 - e^-1) ≈ 9.482 rad/s.
    EXPECT_NEAR(sim.wheelOmegaLeft(), 15.0f * (1.0f - std::exp(-1.0f)), 1e-5f);
    EXPECT_NEAR(sim.wheelOmegaLeft(), 9.482f, 1e-3f);
    EXPECT_EQ(sim.wheelOmegaRight(), sim.wheelOmegaLeft());
    // The pose advances by the end-of-tick wheel speed over the step: 9.482 rad/s × 0.03 m radius
    // × 0.1 s = 0.02845 m, which is 2.845 cm.
    EXPECT_NEAR(sim.pose().x - 10.0f, 2.845f, 1e-3f);
    EXPECT_EQ(sim.pose().y, 20.0f);
    EXPECT_EQ(sim.yawRateRadS(), 0.0f);
    // The trace holds the pose given to setPose plus one pose per tick.
    ASSERT_EQ(sim.trace().size(), 2u);
    expectSamePose(sim.trace()[0], Pose2D{10, 20, 0});
    expectSamePose(sim.trace()[1], sim.pose());
}

TEST(SimWorldDrive, FullPowerForATenthOfASecond) {
    SimWorld sim;
    sim.setPose(Pose2D{10, 20, 0});
    sim.setMotorCommand(0, 100);
    sim.setMotorCommand(1, 100);
    sim.tick(0.1f);
    // 30 × 0.632 = 18.96 rad/s, and 18.96 × 0.03 m × 0.1 s ≈ 5.69 cm.
    EXPECT_NEAR(sim.wheelOmegaLeft(), 18.96f, 1e-2f);
    EXPECT_NEAR(sim.pose().x - 10.0f, 5.69f, 1e-2f);
    EXPECT_EQ(sim.trace().size(), 2u);
}

TEST(SimWorldDrive, PercentIsClampedAndPortsAboveThreeAreIgnored) {
    SimWorld sim;
    sim.setMotorCommand(0, 150);
    EXPECT_EQ(sim.targetOmega(0), 30.0f);
    sim.setMotorCommand(1, -1000);
    EXPECT_EQ(sim.targetOmega(1), -30.0f);
    // Port 4 is outside 0 to 3, so both command kinds are dropped and the earlier targets stay as
    // they were.
    sim.setMotorCommand(4, 50);
    sim.setMotorVelocityCommand(4, 50);
    EXPECT_EQ(sim.targetOmega(0), 30.0f);
    EXPECT_EQ(sim.targetOmega(1), -30.0f);
}

TEST(SimWorldDrive, VelocityCommandCountsTicksPerFiveMillisecondsAndBackEmfReadsItBack) {
    SimWorld sim;
    sim.setMotorVelocityCommand(0, 10);
    // 10 ticks per 5 ms is 10 × ticks_to_rad × 200 per second, about 8.727 rad/s.
    EXPECT_NEAR(sim.targetOmega(0), 8.727f, 1e-3f);
    EXPECT_EQ(sim.targetOmega(0), 10.0f * 0.004363323096185923f * 200.0f);
    // Five seconds is 50 time constants, so the wheel settles on its target and back-EMF reads
    // back the commanded 10. Port 1 got no command and reads 0.
    for (int i = 0; i < 50; ++i) sim.tick(0.1f);
    EXPECT_EQ(sim.motorBemf(0), 10);
    EXPECT_EQ(sim.motorBemf(1), 0);
}

TEST(SimWorldDrive, OppositeWheelsTurnInPlace) {
    // A zero track width is included to show the yaw formula divides by 1e-4 m instead of zero.
    for (const float track : {0.15f, 0.0f}) {
        SCOPED_TRACE(track);
        SimWorld sim;
        RobotConfig robot;
        robot.track_width_m = track;
        sim.configure(robot, SimMotorMap{});
        sim.setMotorCommand(0, 50);
        sim.setMotorCommand(1, -50);
        sim.tick(0.1f);
        const float w0 = sim.wheelOmegaLeft();
        const float w1 = sim.wheelOmegaRight();
        EXPECT_EQ(w1, -w0);
        const float divisor = track > 1e-4f ? track : 1e-4f;
        // Yaw is (right - left) × wheel radius 0.03 m / track.
        EXPECT_EQ(sim.yawRateRadS(), (w1 - w0) * (0.03f / divisor));
        // Equal and opposite wheels cancel, so the position stays at the origin, while the heading
        // advances by yaw × dt, wrapped.
        EXPECT_EQ(sim.pose().x, 0.0f);
        EXPECT_EQ(sim.pose().y, 0.0f);
        EXPECT_EQ(sim.pose().theta, wrapAngle(sim.yawRateRadS() * 0.1f));
    }
}

TEST(SimWorldDrive, CoulombFrictionHoldsAWheelAtRestUntilTheLagOvercomesIt) {
    // k = (1 - e^-1) / 0.1 = 6.32 per second: 50 % (15 rad/s) pulls with 94.8 rad/s^2, 60 % with 113.8.
    struct Case {
        int percent;
        bool starts;
    };
    // 50 % pulls below the 100 rad/s² friction and must not start; 60 % pulls above it and must.
    for (const Case c : {Case{50, false}, Case{60, true}}) {
        SCOPED_TRACE(c.percent);
        SimWorld sim;
        SimMotorMap motors;
        motors.coulomb_friction_rad_s2 = 100.0f;
        sim.configure(RobotConfig{}, motors);
        sim.setMotorCommand(0, c.percent);
        sim.tick(0.1f);
        if (c.starts) {
            const float pull = (c.percent / 100.0f * 30.0f) * ((1.0f - std::exp(-1.0f)) / 0.1f);
            // Friction is subtracted from the pull before integrating: 60 % pulls 113.8 rad/s², so
            // the wheel reaches (113.8 - 100) × 0.1 ≈ 1.38 rad/s.
            EXPECT_FLOAT_EQ(sim.wheelOmegaLeft(), (pull - 100.0f) * 0.1f);
        } else {
            // Below the threshold the wheel stays at exactly zero, not at a small remainder.
            EXPECT_EQ(sim.wheelOmegaLeft(), 0.0f);
        }
    }
}

TEST(SimWorldDrive, CoastingWheelStopsInsteadOfReversing) {
    SimWorld sim;
    SimMotorMap motors;
    motors.coulomb_friction_rad_s2 = 100.0f;
    sim.configure(RobotConfig{}, motors);
    sim.setMotorCommand(0, 100);
    // Three full-power ticks build the speed well above 10 rad/s before the coast is tested.
    for (int i = 0; i < 3; ++i) sim.tick(0.1f);
    const float w = sim.wheelOmegaLeft();
    ASSERT_GT(w, 10.0f);
    // Lag and friction together would carry the wheel past zero within this tick.
    ASSERT_LT((-w * ((1.0f - std::exp(-1.0f)) / 0.1f) - 100.0f) * 0.1f + w, 0.0f);
    sim.setMotorCommand(0, 0);
    sim.tick(0.1f);
    // With the target at 0, the lag and the friction both oppose the motion. Their sum would
    // overshoot, and the wheel is clamped at zero instead.
    EXPECT_EQ(sim.wheelOmegaLeft(), 0.0f);
}

TEST(SimWorldDrive, ViscousDragSlowsTheWheel) {
    SimWorld sim;
    SimMotorMap motors;
    motors.viscous_drag_coeff = 2.0f;
    sim.configure(RobotConfig{}, motors);
    sim.setMotorCommand(0, 100);
    sim.tick(0.1f);
    const float w = sim.wheelOmegaLeft();
    sim.tick(0.1f);
    // On the second tick the lag pulls from w towards 30, drag subtracts 2w, and the sum is
    // integrated by a plain Euler step of 0.1 s.
    const float a = (30.0f - w) * ((1.0f - std::exp(-1.0f)) / 0.1f);
    EXPECT_FLOAT_EQ(sim.wheelOmegaLeft(), (a - 2.0f * w) * 0.1f + w);
}

struct MecanumCase {
    const char* name;
    // Percent commands for the front-left, front-right, back-left and back-right motors, in port
    // order 0 to 3.
    int fl, fr, bl, br;
    float dx, dy, dtheta;  // sign of the motion: -1, 0 or +1
};

class MecanumMotion : public ::testing::TestWithParam<MecanumCase> {};

TEST_P(MecanumMotion, WheelPatternsDriveForwardStrafeAndRotate) {
    const MecanumCase c = GetParam();
    SimWorld sim;
    sim.configure(RobotConfig{}, mecanum());
    sim.setMotorCommand(0, c.fl);
    sim.setMotorCommand(1, c.fr);
    sim.setMotorCommand(2, c.bl);
    sim.setMotorCommand(3, c.br);
    sim.tick(0.1f);
    // At 50 % every wheel reaches magnitude w after one tick from rest, so one wheel speed serves
    // all four.
    const float w = lagFromRest(15.0f, 0.1f);
    const float r = 0.03f;
    // vx in m/s, vy in cm/s, yaw in rad/s, each for the unit pattern at wheel speed w.
    const float vx = (w + w + w + w) * r * 0.25f;
    const float vy = (w + w + w + w) * r * 0.25f * 100.0f;
    // With w ≈ 9.482, vx ≈ 0.2845 m/s gives 2.845 cm in 0.1 s. The yaw divisor is 0.6, giving
    // about 4 × 9.482 × 0.03 / 0.6 ≈ 1.896 rad/s.
    const float yaw = (w + w + w + w) * r / ((0.15f + 0.15f) * 0.5f * 4.0f);
    // Pose x is in centimetres, so the m/s value is scaled by 100; vy is already in cm/s.
    EXPECT_NEAR(sim.pose().x, c.dx * 100.0f * vx * 0.1f, 1e-4f) << c.name;
    EXPECT_NEAR(sim.pose().y, c.dy * vy * 0.1f, 1e-4f) << c.name;
    EXPECT_NEAR(sim.yawRateRadS(), c.dtheta * yaw, 1e-4f) << c.name;
    EXPECT_NEAR(sim.pose().theta, c.dtheta * yaw * 0.1f, 1e-5f) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Patterns, MecanumMotion,
                         ::testing::Values(MecanumCase{"forward", 50, 50, 50, 50, 1, 0, 0},
                                           MecanumCase{"strafe left", 50, -50, -50, 50, 0, 1, 0},
                                           MecanumCase{"rotate left", -50, 50, -50, 50, 0, 0, 1}),
                         case_names::ByName{});

// ---- Wheels, ports and readings ----

TEST(SimWorldWheels, PortsMapToWheelsByDrivetrainKind) {
    SimWorld sim;
    // The default drivetrain has two wheels: port 1 maps to wheel 1, and port 3 maps to none.
    EXPECT_EQ(sim.activeWheelCount(), 2u);
    EXPECT_EQ(sim.portToWheelIndex(1), 1u);
    EXPECT_EQ(sim.portToWheelIndex(3), SimWorld::kNoWheel);
    EXPECT_EQ(sim.wheelPort(7), 1);  // every index but 0 is the right wheel

    SimMotorMap motors = mecanum();
    motors.fr_port = 0;  // two wheels on port 0: the first in wheel order is read
    sim.configure(RobotConfig{}, motors);
    // With mecanum there are four wheels. Moving fr to port 0 leaves port 1 unused, and port 0
    // resolves to wheel 0.
    EXPECT_EQ(sim.activeWheelCount(), 4u);
    EXPECT_EQ(sim.portToWheelIndex(3), 3u);
    EXPECT_EQ(sim.portToWheelIndex(0), 0u);
    EXPECT_EQ(sim.portToWheelIndex(1), SimWorld::kNoWheel);
    // An out-of-range index reads port 0 and not inverted in this configuration.
    EXPECT_EQ(sim.wheelPort(9), 0);
    EXPECT_FALSE(sim.wheelInverted(9));
}

TEST(SimWorldWheels, EncoderCountsTheWheelsOwnRotationAndUnusedPortsReadZero) {
    SimWorld sim;
    SimMotorMap motors;
    motors.right_inverted = true;
    sim.configure(RobotConfig{}, motors);
    sim.setMotorCommand(0, 100);
    sim.setMotorCommand(1, 100);
    sim.tick(0.1f);
    const float angle = sim.wheelOmegaLeft() * 0.1f;
    // The encoder counts the wheel angle integrated over the tick, rounded to the nearest tick.
    EXPECT_EQ(sim.motorPositionTicks(0), std::lround(angle / motors.ticks_to_rad));
    // The inverted right wheel turns the same way, but its ticks and back-EMF carry the opposite
    // sign.
    EXPECT_EQ(sim.motorPositionTicks(1), -sim.motorPositionTicks(0));
    EXPECT_LT(sim.motorBemf(1), 0);
    EXPECT_EQ(sim.motorPositionTicks(2), 0);
    EXPECT_EQ(sim.motorBemf(2), 0);
}

TEST(SimWorldWheels, WheelOnAPortAboveThreeGetsNoCommand) {
    SimWorld sim;
    SimMotorMap motors;
    // The left wheel sits on port 9, which no command can reach, so a command on port 0 drives
    // nothing.
    motors.left_port = 9;
    sim.configure(RobotConfig{}, motors);
    sim.setMotorCommand(0, 100);
    EXPECT_EQ(sim.targetOmega(0), 0.0f);
    sim.tick(0.1f);
    EXPECT_EQ(sim.wheelOmegaLeft(), 0.0f);
}

TEST(SimWorldWheels, BackEmfNoiseIsReproducibleFromTheFixedSeed) {
    auto readings = [](float stddev) {
        SimWorld sim;
        SimMotorMap motors;
        motors.bemf_noise_stddev = stddev;
        sim.configure(RobotConfig{}, motors);
        sim.setMotorVelocityCommand(0, 10);
        for (int i = 0; i < 50; ++i) sim.tick(0.1f);
        std::vector<int> values;
        for (int i = 0; i < 20; ++i) values.push_back(sim.motorBemf(0));
        return values;
    };
    // With no noise, all 20 reads return exactly 10. With stddev 5, two fresh worlds give the same
    // sequence, and it differs from the clean one, so each read draws noise from a sequence that
    // starts alike in every new SimWorld.
    EXPECT_EQ(readings(0.0f), std::vector<int>(20, 10));
    const std::vector<int> noisy = readings(5.0f);
    EXPECT_EQ(noisy, readings(5.0f));
    EXPECT_NE(noisy, std::vector<int>(20, 10));
}

TEST(SimWorldLifecycle, ConfigureStopsTheWheelsAndKeepsThePose) {
    SimWorld sim;
    sim.setMotorCommand(0, 100);
    sim.setMotorCommand(1, 60);
    sim.tick(0.1f);
    const Pose2D moved = sim.pose();
    // Makes sure the reset below has something visible to clear.
    ASSERT_NE(sim.motorPositionTicks(0), 0);
    // configure zeroes the ticks, wheel speed, targets and yaw but leaves the pose alone. With
    // zero targets, the next tick leaves the robot where it stopped.
    sim.configure(RobotConfig{}, SimMotorMap{});
    EXPECT_EQ(sim.motorPositionTicks(0), 0);
    EXPECT_EQ(sim.wheelOmegaLeft(), 0.0f);
    EXPECT_EQ(sim.targetOmega(0), 0.0f);
    EXPECT_EQ(sim.yawRateRadS(), 0.0f);
    expectSamePose(sim.pose(), moved);
    sim.tick(0.1f);
    expectSamePose(sim.pose(), moved);
}

TEST(SimWorldLifecycle, SetPoseRestartsTheTraceAndKeepsTheWheels) {
    SimWorld sim;
    sim.setMotorCommand(0, 100);
    sim.tick(0.1f);
    sim.tick(0.1f);
    const float speed = sim.wheelOmegaLeft();
    const Pose2D p{5, 6, 0.7f};
    // setPose leaves the trace holding only the new pose but keeps the wheel speed; clearTrace
    // then empties the trace entirely.
    sim.setPose(p);
    ASSERT_EQ(sim.trace().size(), 1u);
    expectSamePose(sim.trace()[0], p);
    EXPECT_EQ(sim.wheelOmegaLeft(), speed);
    sim.clearTrace();
    EXPECT_TRUE(sim.trace().empty());
}

// A step that is not positive changes nothing; a NaN or infinite step is treated the same instead of
// spreading NaN into the wheels and the pose.
TEST(SimWorldLifecycle, NonPositiveOrNonFiniteStepChangesNothing) {
    for (const float dt : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(dt);
        SimWorld sim;
        sim.setPose(Pose2D{1, 2, 0.3f});
        sim.setMotorCommand(0, 100);
        sim.tick(0.1f);
        const Pose2D before = sim.pose();
        const float speed = sim.wheelOmegaLeft();
        const float yaw = sim.yawRateRadS();
        const int ticks = sim.motorPositionTicks(0);
        // The bad step must leave the pose, the wheels, the yaw, the encoder and the trace length
        // exactly as they were.
        sim.tick(dt);
        expectSamePose(sim.pose(), before);
        EXPECT_EQ(sim.wheelOmegaLeft(), speed);
        EXPECT_EQ(sim.yawRateRadS(), yaw);
        EXPECT_EQ(sim.motorPositionTicks(0), ticks);
        EXPECT_EQ(sim.trace().size(), 2u);
    }
}

// ---- Heading wrap ----

TEST(WrapAngle, OrdinaryHeadingsWrapByRepeatedWholeTurns) {
    for (const float theta : {0.0f, 1.0f, 3.1415927f, -3.1415927f, 3.2f, -3.2f, 20.0f, -75.5f, 1000.0f, 99999.0f}) {
        // Reference: repeated whole turns of float 2π. Exact equality requires wrapAngle to match
        // this for ordinary headings, and ±kPi must stay where they are.
        float expected = theta;
        while (expected > 3.1415927f) expected -= 6.2831855f;
        while (expected < -3.1415927f) expected += 6.2831855f;
        EXPECT_EQ(wrapAngle(theta), expected) << theta;
    }
}

// From about 1.3e8 on, subtracting 2 pi no longer changes a float: such headings used to hang.
TEST(WrapAngle, HugeHeadingsAreReducedAndNonFiniteOnesBecomeNaN) {
    for (const float theta : {2.0e6f, 1.3e8f, -5.0e9f, 3.0e38f}) {
        // For these the reference is std::remainder with the float 2π, which always lands within
        // [-π, π].
        const float wrapped = wrapAngle(theta);
        EXPECT_LE(std::fabs(wrapped), 3.1415927f) << theta;
        EXPECT_EQ(wrapped, std::remainder(theta, 6.2831855f)) << theta;
    }
    // An infinite or NaN heading becomes NaN rather than some arbitrary finite angle.
    EXPECT_TRUE(std::isnan(wrapAngle(std::numeric_limits<float>::infinity())));
    EXPECT_TRUE(std::isnan(wrapAngle(-std::numeric_limits<float>::infinity())));
    EXPECT_TRUE(std::isnan(wrapAngle(std::numeric_limits<float>::quiet_NaN())));
}

TEST(WrapAngle, TickFromAHugeOrInfiniteHeadingEnds) {
    for (const bool withWalls : {false, true}) {
        for (const float theta : {1.0e9f, std::numeric_limits<float>::infinity()}) {
            SimWorld sim;
            // Runs with and without a map, since walls send the move through the collision path.
            if (withWalls) sim.setMap(mapWith({}, 200, 100));
            sim.setPose(Pose2D{50, 50, theta});
            sim.setMotorCommand(0, 100);
            sim.tick(0.1f);
            // The tick returned and logged one pose.
            EXPECT_EQ(sim.trace().size(), 2u);
            if (std::isfinite(theta)) {
                EXPECT_LE(std::fabs(sim.pose().theta), 3.1415927f);
            }
        }
    }
}

// ---- Walls ----

TEST(SimWorldWalls, WithoutWallsTheRobotReachesItsTargetInOneGo) {
    SimWorld sim;
    SimMotorMap motors;
    motors.max_wheel_velocity_rad_s = 1.0e6f;  // far beyond the iteration limit of a sub-stepped move
    sim.configure(RobotConfig{}, motors);
    sim.setMotorCommand(0, 100);
    sim.setMotorCommand(1, 100);
    ::testing::internal::CaptureStderr();
    sim.tick(0.1f);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // Without walls, a single tick at this speed carries the robot past 5000 cm with nothing on
    // stderr, so the free move has no iteration limit.
    EXPECT_GT(sim.pose().x, 5000.0f);
}

TEST(SimWorldWalls, LongMoveOnATableIsCutAtTheIterationLimit) {
    SimWorld sim;
    SimMotorMap motors;
    motors.max_wheel_velocity_rad_s = 1.0e6f;
    sim.configure(RobotConfig{}, motors);
    // One wall far behind the robot is enough to send the move through the sub-stepped path. That
    // path stops at 4000 iterations, logs where it stopped, and leaves the pose there.
    sim.setMap(mapWith({wall(-100, -10, -100, 10)}));
    sim.setMotorCommand(0, 100);
    sim.setMotorCommand(1, 100);
    ::testing::internal::CaptureStderr();
    sim.tick(0.1f);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[corvane-sim] simulateSegment: hit iteration limit (4000); physics truncated at (4000.0, 0.0)\n");
    EXPECT_EQ(sim.pose().x, 4000.0f);
}

TEST(SimWorldWalls, BlockedRobotKeepsTurningItsWheelsAndReportsTheirYawRate) {
    SimWorld sim;
    sim.setMap(mapWith({wall(20, -50, 20, 50)}));
    // In these tests the robot stops 9 cm before a wall face: 20 - 9 = 11 here.
    sim.setPose(Pose2D{11, 0, 0});  // touching
    sim.setMotorCommand(0, 60);
    sim.setMotorCommand(1, 80);
    const int ticksBefore = sim.motorPositionTicks(0);
    for (int i = 0; i < 3; ++i) sim.tick(0.01f);
    // The wheels keep turning, so the encoder advances while the pose does not pass the wall.
    EXPECT_GT(sim.motorPositionTicks(0), ticksBefore);
    EXPECT_GT(sim.yawRateRadS(), 0.0f);
    // The yaw rate still comes from the wheel speeds, even though the blocked body does not turn
    // with them.
    EXPECT_FLOAT_EQ(sim.yawRateRadS(), (sim.wheelOmegaRight() - sim.wheelOmegaLeft()) * (0.03f / 0.15f));
    EXPECT_LT(sim.pose().x, 11.0f + 1e-4f);
}

// Drives the robot head-on into a wall across its heading and returns the pose where it stops.
Pose2D driveHeadOnIntoWall(float x, float y, float headingDeg, int percent) {
    // The wall runs perpendicular to the heading, centred 20 cm ahead, reaching 40 cm to each side
    // along (s, -c).
    const Pose2D start = Pose2D::fromDegrees(x, y, headingDeg);
    const float c = std::cos(start.theta);
    const float s = std::sin(start.theta);
    const float ahead = 20.0f;
    const float cx = x + ahead * c;
    const float cy = y + ahead * s;
    SimWorld sim;
    sim.setMap(mapWith({wall(cx + 40.0f * s, cy - 40.0f * c, cx - 40.0f * s, cy + 40.0f * c)}));
    sim.setPose(start);
    sim.setMotorCommand(0, percent);
    sim.setMotorCommand(1, percent);
    for (int i = 0; i < 600; ++i) sim.tick(0.01f);  // even at 3 % the wall is reached within 5 s
    return sim.pose();
}

// A head-on hit blocks and keeps the heading, at every heading, position and speed: the tangential
// remainder of the push is rounding only and must not turn into a slide with the heading snapped
// to the wall.
TEST(SimWorldWalls, HeadOnHitKeepsTheHeadingAtEveryHeading) {
    struct Start {
        float x, y;
    };
    int failures = 0;
    for (const Start at : {Start{30, 30}, Start{150, 80}, Start{280, 260}}) {
        for (const int percent : {100, 20, 3}) {
            for (int deg = 0; deg < 360; deg += 1) {
                const Pose2D start = Pose2D::fromDegrees(at.x, at.y, static_cast<float>(deg));
                const Pose2D end = driveHeadOnIntoWall(at.x, at.y, static_cast<float>(deg), percent);
                const float travelled = std::hypot(end.x - at.x, end.y - at.y);
                // Expected: a stop after 20 - 9 = 11 cm, with the heading exactly unchanged.
                if (end.theta != wrapAngle(start.theta) || std::fabs(travelled - 11.0f) > 1e-3f) {
                    ADD_FAILURE() << "heading " << deg << " deg from (" << at.x << ", " << at.y << ") at " << percent
                                  << " %: stopped at (" << end.x << ", " << end.y << ", " << end.theta
                                  << ") after " << travelled << " cm";
                    // Gives up after 11 failures to keep the output readable.
                    if (++failures > 10) return;
                }
            }
        }
    }
}

// The collision walls are built once per map change; a change made through the map reference (as
// the Python view of the map does) is seen at the next tick as well.
TEST(SimWorldWalls, MapChangesReachTheCollisionWalls) {
    SimWorld sim;
    sim.setPose(Pose2D{0, 0, 0});
    sim.setMotorCommand(0, 100);
    sim.setMotorCommand(1, 100);
    sim.setMap(mapWith({wall(12, -50, 12, 50)}));
    sim.tick(0.1f);
    // Each stop lies 9 cm before the wall: the wall at 12 stops the robot at 3, and the wall at 15
    // stops it at 6.
    EXPECT_FLOAT_EQ(sim.pose().x, 3.0f);

    sim.setMap(mapWith({wall(15, -50, 15, 50)}));
    sim.tick(0.1f);
    EXPECT_FLOAT_EQ(sim.pose().x, 6.0f);

    // Edits the map through the returned reference, without setMap, the way an outside binding
    // does.
    WorldMap& view = const_cast<WorldMap&>(sim.map());
    view.segments[0].startX = 14.0f;
    view.segments[0].endX = 14.0f;
    sim.setPose(Pose2D{0, 0, 0});
    sim.tick(0.1f);
    // With the wall moved to 14 and the pose reset, the robot stops at 5.
    EXPECT_FLOAT_EQ(sim.pose().x, 5.0f);

    view.segments[0].widthCm = 4.0f;  // now a wall from x = 12 to x = 16
    sim.setPose(Pose2D{0, 0, 0});
    sim.tick(0.1f);
    // The 4 cm width puts the face at 12, so the stop returns to 3.
    EXPECT_FLOAT_EQ(sim.pose().x, 3.0f);
}

TEST(SimWorldWalls, TickMatchesTheSubSteppedMoveOverFreshlyBuiltWalls) {
    const WorldMap map = mapWith({wall(60, 10, 90, 70, 3.0f), wall(20, 60, 60, 95)}, 120, 100);
    // Walls built separately from the same map, used as the reference for the collision move.
    const std::vector<MapSegment> walls = libkelm::sim::collision::buildCollisionWalls(map);
    SimWorld sim;
    sim.setMap(map);
    sim.setPose(Pose2D{30, 30, 0.4f});
    sim.setMotorCommand(0, 90);
    sim.setMotorCommand(1, 70);
    for (int i = 0; i < 400; ++i) {
        // The copy has the same wheel state but no walls, so its tick yields the free target.
        SimWorld withoutWalls = sim;  // reaches this tick's free target
        withoutWalls.setMap(WorldMap{});
        withoutWalls.tick(0.02f);
        const Pose2D before = sim.pose();
        const std::optional<Pose2D> expected =
            libkelm::sim::collision::simulateSegmentFinalPose(before, withoutWalls.pose(), RobotConfig{}, walls);
        sim.tick(0.02f);
        // A nullopt from the segment simulation means the robot stays where it was.
        expectSamePose(sim.pose(), expected.value_or(before));
    }
}

// ---- Cost ----

TEST(SimWorldCost, SteadyTicksAndDistanceReadingsDoNotAllocate) {
    SimWorld sim;
    sim.setMap(mapWith({wall(60, 10, 90, 70, 3.0f), wall(20, 60, 60, 95)}, 120, 100));
    sim.setPose(Pose2D{30, 30, 0.4f});
    // Both sensors are read in the measured loop, so their cost is counted with the ticks.
    sim.attachDistanceSensor(2, 9.0f, 0.0f, 0.0f, 100.0f, "front");
    sim.attachLineSensor(3, 9.0f, 0.0f, "line");
    sim.setMotorCommand(0, 90);
    sim.setMotorCommand(1, 70);
    for (int i = 0; i < 3000; ++i) sim.tick(0.01f);  // the trace has room for the ticks below
    sim.clearTrace();
    // Baseline taken after the warm-up. Any allocation during the 2000 ticks and 4000 readings
    // fails the test.
    const long before = allocations.load();
    for (int i = 0; i < 2000; ++i) {
        sim.tick(0.01f);
        ASSERT_TRUE(sim.readAnalog(2).has_value());
        ASSERT_TRUE(sim.readAnalog(3).has_value());
    }
    EXPECT_EQ(allocations.load() - before, 0);
}

}  // namespace
