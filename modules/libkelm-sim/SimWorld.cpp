/*
 * Simulates one robot: motor commands are stored per port as target wheel speeds in rad/s. tick
 * steps each active wheel through stepWheel and accumulates wheel angles. freeTarget turns the
 * speeds into an unobstructed pose, and the collision module trims that move against the cached
 * walls. Encoder and back-EMF readings are derived from wheel angles and speeds through
 * ticks_to_rad, while ports map to wheels through motorMap. Because configure zeroes the targets,
 * commands sent before it are lost.
 */
#include "libkelm-sim/SimWorld.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "libkelm-sim/Collision.hpp"

namespace libkelm::sim {

namespace {

constexpr int kMaxPercent = 100;
// Below these the time constant, time step, track width and wheelbase are raised to them, so no
// step divides by zero.
constexpr float kMinTimeConstantSec = 1e-4f;
constexpr float kMinLagStepSec = 1e-6f;
constexpr float kMinWheelGeometryM = 1e-4f;
// Smallest divisor of the encoder and back-EMF readings.
constexpr float kMinReadingScale = 1e-9f;
// A wheel (or target) slower than this is at rest.
constexpr float kRestRadS = 1e-4f;
// Static friction holds a resting wheel against a lag acceleration up to its force plus this margin.
constexpr float kHoldMarginRadS2 = 1e-6f;
constexpr float kCmPerM = 100.0f;

// NaN compares false, so a NaN value also yields the minimum.
float atLeast(float value, float minimum) { return value > minimum ? value : minimum; }

// Returns −1 for 0; callers use it only once the magnitude exceeds kRestRadS.
float signOf(float value) { return value > 0.0f ? 1.0f : -1.0f; }

}  // namespace

SimWorld::SimWorld() = default;

void SimWorld::configure(const RobotConfig& robot, const SimMotorMap& motors) {
    robotConfig = robot;
    motorMap = motors;
    portTargetOmega.fill(0.0f);
    wheelOmega.fill(0.0f);
    wheelAngle.fill(0.0f);
    yawRate = 0.0f;
}

// The wall cache notices the new map on its next request, so nothing is invalidated here.
void SimWorld::setMap(libkelm::map::WorldMap map) { worldMap = std::move(map); }

const libkelm::map::WorldMap& SimWorld::map() const { return worldMap; }

void SimWorld::setPose(const Pose2D& pose) {
    currentPose = pose;
    poseTrace.clear();
    poseTrace.push_back(pose);
}

Pose2D SimWorld::pose() const { return currentPose; }

float SimWorld::yawRateRadS() const { return yawRate; }

float SimWorld::wheelOmegaLeft() const { return wheelOmega[0]; }

float SimWorld::wheelOmegaRight() const { return wheelOmega[1]; }

const std::vector<Pose2D>& SimWorld::trace() const { return poseTrace; }

void SimWorld::clearTrace() { poseTrace.clear(); }

std::size_t SimWorld::activeWheelCount() const { return motorMap.kind == DrivetrainKind::MECANUM ? 4 : 2; }

std::size_t SimWorld::portToWheelIndex(std::uint8_t port) const {
    // Wheels are searched in index order, so if two wheels share a port the lower index wins.
    for (std::size_t wheel = 0; wheel < activeWheelCount(); ++wheel) {
        if (wheelPort(wheel) == port) return wheel;
    }
    return kNoWheel;
}

std::uint8_t SimWorld::wheelPort(std::size_t wheel) const {
    if (motorMap.kind == DrivetrainKind::MECANUM) {
        switch (wheel) {
            case 0: return motorMap.fl_port;
            case 1: return motorMap.fr_port;
            case 2: return motorMap.bl_port;
            case 3: return motorMap.br_port;
            default: return 0;
        }
    }
    return wheel == 0 ? motorMap.left_port : motorMap.right_port;
}

bool SimWorld::wheelInverted(std::size_t wheel) const {
    if (motorMap.kind == DrivetrainKind::MECANUM) {
        switch (wheel) {
            case 0: return motorMap.fl_inverted;
            case 1: return motorMap.fr_inverted;
            case 2: return motorMap.bl_inverted;
            case 3: return motorMap.br_inverted;
            default: return false;
        }
    }
    return wheel == 0 ? motorMap.left_inverted : motorMap.right_inverted;
}

float SimWorld::targetOmega(std::size_t wheel) const {
    const std::uint8_t port = wheelPort(wheel);
    // Ports come from motorMap unchecked, so one above 3 would index past portTargetOmega without
    // this test.
    if (port >= kMotorPorts) return 0.0f;
    const float target = portTargetOmega[port];
    return wheelInverted(wheel) ? -target : target;
}

void SimWorld::setMotorCommand(std::uint8_t port, int percent) {
    if (port >= kMotorPorts) return;
    const int clamped = std::clamp(percent, -kMaxPercent, kMaxPercent);
    // Example: 50 % with max 30 rad/s gives 15 rad/s.
    portTargetOmega[port] = static_cast<float>(clamped) / 100.0f * motorMap.max_wheel_velocity_rad_s;
}

void SimWorld::setMotorVelocityCommand(std::uint8_t port, int velocity) {
    if (port >= kMotorPorts) return;
    // Example: 100 with 2π/1440 rad per tick and 200 units per second gives about 87.3 rad/s, with
    // no clamp to max_wheel_velocity_rad_s.
    portTargetOmega[port] = static_cast<float>(velocity) * motorMap.ticks_to_rad * motorMap.velocity_units_per_second;
}

std::int32_t SimWorld::motorPositionTicks(std::uint8_t port) const {
    const std::size_t wheel = portToWheelIndex(port);
    if (wheel >= activeWheelCount()) return 0;
    // A zero, negative or NaN ticks_to_rad is raised to 1e-9, so the division stays finite.
    const float radPerTick = atLeast(motorMap.ticks_to_rad, kMinReadingScale);
    return static_cast<std::int32_t>(std::lround(wheelAngle[wheel] / radPerTick));
}

std::int32_t SimWorld::motorBemf(std::uint8_t port) const {
    const std::size_t wheel = portToWheelIndex(port);
    if (wheel >= activeWheelCount()) return 0;
    // This uses the same scale as setMotorVelocityCommand, so a non-inverted wheel settled at its
    // target reads back the commanded velocity.
    const float radPerSecondPerUnit = atLeast(motorMap.ticks_to_rad * motorMap.velocity_units_per_second, kMinReadingScale);
    float value = wheelOmega[wheel] / radPerSecondPerUnit;
    // Each noisy reading advances the shared engine, so later values depend on how many readings
    // came before.
    if (motorMap.bemf_noise_stddev > 0.0f) value += noiseDistribution(noiseEngine) * motorMap.bemf_noise_stddev;
    return static_cast<std::int32_t>(std::lround(value));
}

void SimWorld::tick(float dt) {
    // A NaN or infinite step would poison the wheels and the pose for good (0 x inf is NaN).
    if (!(dt > 0.0f) || std::isinf(dt)) return;

    const float timeConstant = atLeast(motorMap.motor_time_constant_sec, kMinTimeConstantSec);
    // k is the exact first-order step divided by dt, so (target − speed) × k × dt is the
    // exponential approach. Example: dt 0.01 and tau 0.1 give decay ≈ 0.905 and k ≈ 9.52. A wheel
    // at 0 with target 10 then reaches about 0.95 after one tick, never overshooting from the lag
    // alone.
    const float decay = std::exp(-dt / timeConstant);
    const float lag = (1.0f - decay) / std::max(dt, kMinLagStepSec);
    for (std::size_t wheel = 0; wheel < activeWheelCount(); ++wheel) {
        const float speed = stepWheel(wheel, dt, lag);
        wheelOmega[wheel] = speed;
        // The angle advances with the speed at the end of the step.
        wheelAngle[wheel] += speed * dt;
    }

    // Wheels are updated first, so this tick's motion uses the new speeds.
    const Pose2D target = freeTarget(dt);
    const std::vector<libkelm::map::MapSegment>& walls = collisionWalls();
    // Without walls the free target is taken as is. When simulateSegmentFinalPose returns none,
    // the pose stays and the trace records it again.
    if (walls.empty()) {
        currentPose = target;
    } else if (const std::optional<Pose2D> reached =
                   collision::simulateSegmentFinalPose(currentPose, target, robotConfig, walls)) {
        currentPose = *reached;
    }
    poseTrace.push_back(currentPose);
}

float SimWorld::stepWheel(std::size_t wheel, float dt, float k) const {
    const float target = targetOmega(wheel);
    const float speed = wheelOmega[wheel];
    // Without drag or friction, this acceleration times dt is exactly the lag step computed in
    // tick.
    const float acceleration = (target - speed) * k;
    float frictionDirection = 0.0f;
    // A moving wheel's friction opposes its motion; a resting one's opposes the way its target
    // pulls.
    if (std::fabs(speed) > kRestRadS) {
        frictionDirection = signOf(speed);
    } else if (std::fabs(target) > kRestRadS) {
        frictionDirection = signOf(target);
    }
    const float friction = frictionDirection * motorMap.coulomb_friction_rad_s2;
    // Example: friction 5 rad/s² and k 9.52 with target 0.4 rad/s give acceleration 3.8. That does
    // not exceed 5, so the wheel stays at rest.
    if (std::fabs(speed) <= kRestRadS && std::fabs(friction) + kHoldMarginRadS2 >= std::fabs(acceleration)) {
        return 0.0f;  // static friction holds the wheel
    }
    const float next = ((acceleration - motorMap.viscous_drag_coeff * speed) - friction) * dt + speed;
    // A coasting wheel stops instead of reversing.
    if (std::fabs(target) <= kRestRadS && speed * next < 0.0f) return 0.0f;
    return next;
}

Pose2D SimWorld::freeTarget(float dt) {
    const float r = robotConfig.wheel_radius_m;
    const float track = atLeast(robotConfig.track_width_m, kMinWheelGeometryM);
    const float base = atLeast(robotConfig.wheelbase_m, kMinWheelGeometryM);
    const std::array<float, kMaxWheels>& w = wheelOmega;
    float vx = 0.0f;  // m/s
    float vy = 0.0f;  // cm/s
    float yaw = 0.0f;
    if (motorMap.kind == DrivetrainKind::MECANUM) {
        // Mecanum vy is formed directly in cm/s, while vx stays in m/s until the step below scales
        // it.
        vx = (w[0] + w[1] + w[2] + w[3]) * r * 0.25f;
        vy = (w[0] - w[1] - w[2] + w[3]) * r * 0.25f * kCmPerM;
        yaw = (w[1] - w[0] - w[2] + w[3]) * r / ((base + track) * 0.5f * 4.0f);
    } else {
        // Example: r 0.03 with both wheels at 10 rad/s gives 0.3 m/s, which is 3 cm over dt 0.1.
        // Wheels at 9 and 11 with track 0.15 give a yaw rate of 0.4 rad/s.
        vx = 0.5f * r * (w[0] + w[1]);
        yaw = (w[1] - w[0]) * (r / track);
    }
    yawRate = yaw;

    float s = 0.0f;
    float c = 0.0f;
    ::sincosf(currentPose.theta, &s, &c);
    const float forward = kCmPerM * vx * dt;
    const float lateral = vy * dt;
    Pose2D target;
    target.x = (forward * c + currentPose.x) - lateral * s;
    target.y = lateral * c + (forward * s + currentPose.y);
    target.theta = wrapAngle(yaw * dt + currentPose.theta);
    return target;
}

// Callable from const readings because wallCache is mutable; the first call after a map change
// rebuilds the walls.
const std::vector<libkelm::map::MapSegment>& SimWorld::collisionWalls() const { return wallCache.wallsFor(worldMap); }

}  // namespace libkelm::sim
