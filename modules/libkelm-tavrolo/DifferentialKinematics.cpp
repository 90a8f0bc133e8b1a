/*
 * Implements a two-wheel differential drive. applyCommand turns a chassis velocity into two wheel
 * angular speeds and sends them through MotorAdapters. applyPowerCommand turns a direction into
 * raw motor percentages. estimateState inverts the same relation from the adapters' measured wheel
 * speeds. getStmOdometryConfig writes the same geometry as per-port matrices. wheelShares is the
 * one place where wheelbase enters both command paths.
 */
#include "libkelm-tavrolo/DifferentialKinematics.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "libkelm-hal/src/PortRegistry.hpp"

namespace libkelm::kinematics::differential {

namespace {

using hal::motor::kMaxSpeedPercent;
using hal::motor::kSpeedRangeError;
// Below this a direction has no wheel shares to scale.
constexpr double kZeroDirection = 1e-9;

// Holds one value per wheel, either as a linear share or as a wheel speed.
struct WheelPair {
    double left;
    double right;
};

// Left and right wheel shares of a chassis velocity, before the division by the wheel radius.
WheelPair wheelShares(const foundation::ChassisVelocity& v, double wheelbase) {
    // For example, vx = 0.5, wz = 1, wheelbase 0.2 gives turn = 0.1, so the left share is 0.4 and
    // the right share is 0.6.
    const double turn = v.wz * wheelbase * 0.5;
    return {v.vx - turn, v.vx + turn};
}

// Compares magnitudes, so a reversing wheel counts by its absolute speed.
double fasterOf(const WheelPair& wheels) {
    return std::max(std::fabs(wheels.left), std::fabs(wheels.right));
}

// Half away from zero, as std::round does; NaN fails the range test.
int speedPercent(double share) {
    // For example, 49.5 rounds to 50 and -49.5 rounds to -50.
    const double percent = std::round(share);
    // Both wheels are checked against the motor's range before either is commanded.
    if (!(percent >= -kMaxSpeedPercent && percent <= kMaxSpeedPercent)) {
        throw std::out_of_range(kSpeedRangeError);
    }
    // The range check above guarantees the value fits in an int.
    return static_cast<int>(percent);
}

void requireNotNull(const hal::motor::IMotor* motor, const char* message) {
    if (motor == nullptr) {
        throw std::invalid_argument(message);
    }
}

void requirePositive(double value, const char* message) {
    if (value <= 0.0) {  // NaN passes
        throw std::invalid_argument(message);
    }
}

}  // namespace

// The members initialise in declaration order, so both adapters exist before any check runs. A
// throw then destroys the already-built adapters along with the object.
DifferentialKinematics::DifferentialKinematics(hal::motor::IMotor* left, hal::motor::IMotor* right, double wheelbase,
                                               double wheelRadius)
    : wheelbase(wheelbase), wheelRadius(wheelRadius), leftAdapter(left), rightAdapter(right) {
    requireNotNull(left, "left_motor cannot be null");
    requireNotNull(right, "right_motor cannot be null");
    requirePositive(wheelbase, "wheelbase must be positive");
    requirePositive(wheelRadius, "wheelRadius must be positive");
}

// Example with wheelbase 0.2 and radius 0.05: vx = 0.5, wz = 1 gives wL = 8 and wR = 12. With a
// maximum wheel speed of 10, both are scaled by 10/12, giving 6.667 and 10, and saturated is true.
MotorCommands DifferentialKinematics::applyCommand(const foundation::ChassisVelocity& cmd, double dt) {
    const WheelPair shares = wheelShares(cmd, wheelbase);
    double wL = shares.left / wheelRadius;
    double wR = shares.right / wheelRadius;
    const double faster = fasterOf({wL, wR});
    // The test is false when the limit is 0 or below, or when the limit or the faster speed is
    // NaN, so no scaling happens in those cases.
    const bool saturated = maxWheelSpeed > 0.0 && faster > maxWheelSpeed;
    if (saturated) {
        const double scale = maxWheelSpeed / faster;
        wL *= scale;
        wR *= scale;
    }
    // The left wheel is commanded before the right.
    leftAdapter.setVelocity(wL, dt);
    rightAdapter.setVelocity(wR, dt);
    return MotorCommands{{wL, wR}, saturated};
}

foundation::ChassisVelocity DifferentialKinematics::estimateState() const {
    const double vl = leftAdapter.getVelocity();
    const double vr = rightAdapter.getVelocity();
    return {(vl + vr) * wheelRadius * 0.5, 0.0, (vr - vl) * wheelRadius / wheelbase};
}

void DifferentialKinematics::hardStop() {
    leftAdapter.brake();
    rightAdapter.brake();
}

void DifferentialKinematics::resetEncoders() {
    leftAdapter.resetEncoderTracking();
    rightAdapter.resetEncoderTracking();
}

std::vector<hal::motor::IMotor*> DifferentialKinematics::getMotors() {
    return {leftAdapter.motor(), rightAdapter.motor()};
}

// Each column of wheelToChassis is one port's contribution to vx, vy and wz, and chassisToWheel
// holds each port's inverse row. Example with r = 0.05, b = 0.2: the left column is [0.025, 0,
// -0.25] and the left row is [20, 0, -2], which matches wL = 20 vx - 2 wz. Ports not used by
// either wheel keep a default StmOdometryConfig's values. If both motors report the same port, the
// right wheel's values overwrite the left's.
StmOdometryConfig DifferentialKinematics::getStmOdometryConfig() {
    struct WheelGeometry {
        hal::motor::IMotor* motor;
        double wheelToChassisWz;
        double chassisToWheelWz;
    };
    const double halfTrackOverRadius = wheelbase / (2.0 * wheelRadius);
    const double radiusOverTrack = wheelRadius / wheelbase;
    const WheelGeometry wheels[] = {
        {leftAdapter.motor(), -radiusOverTrack, -halfTrackOverRadius},
        {rightAdapter.motor(), radiusOverTrack, halfTrackOverRadius},
    };
    StmOdometryConfig config;
    for (const WheelGeometry& wheel : wheels) {
        // Every motor port indexes the arrays; a motor of another driver could report any number.
        const int motorPort = wheel.motor->getPort();
        hal::detail::requirePortInRange(motorPort, StmOdometryConfig::kPorts - 1);
        const auto port = static_cast<std::size_t>(motorPort);
        config.wheelToChassis[0][port] = static_cast<float>(wheelRadius / 2.0);
        config.wheelToChassis[1][port] = 0.0f;
        config.wheelToChassis[2][port] = static_cast<float>(wheel.wheelToChassisWz);
        config.chassisToWheel[port] = {static_cast<float>(1.0 / wheelRadius), 0.0f,
                                       static_cast<float>(wheel.chassisToWheelWz)};
        const double ticksToRad = wheel.motor->getCalibration().ticks_to_rad;
        // For an inverted motor, the sign of ticks_to_rad is flipped so that its ticks count in
        // the chassis direction.
        config.ticksToRad[port] = static_cast<float>(wheel.motor->isInverted() ? -ticksToRad : ticksToRad);
    }
    return config;
}

// Example with wheelbase 0.2: vx = 0.5, wz = 2 gives shares 0.3 and 0.7. At power 50, k is about
// 71.43, so left = 21 and right = 50. A negative power reverses both wheels.
void DifferentialKinematics::applyPowerCommand(const foundation::ChassisVelocity& direction, int powerPercent) {
    const WheelPair shares = wheelShares(direction, wheelbase);
    const double faster = fasterOf(shares);
    if (faster < kZeroDirection) {
        return;  // the motors keep their previous commands
    }
    const double k = powerPercent / faster;
    const int left = speedPercent(shares.left * k);
    const int right = speedPercent(shares.right * k);
    // Both percentages are computed and range-checked before this point, so a throw leaves both
    // motors unchanged.
    leftAdapter.motor()->setSpeed(left);
    rightAdapter.motor()->setSpeed(right);
}

}  // namespace libkelm::kinematics::differential
