// The line and distance sensors of SimWorld.

#include <cmath>
#include <utility>

#include "libkelm-sim/Collision.hpp"
#include "libkelm-sim/SimWorld.hpp"

namespace libkelm::sim {

namespace {

// A line sensor reads 0 on a black line and 1023 off it, so the low value marks the line.
constexpr std::uint16_t kOnLine = 0;
constexpr std::uint16_t kOffLine = 1023;
constexpr std::uint16_t kAnalogMax = 1023;

// The distance sensor's response: linear up to 3 cm, flat to 10 cm, a parabola to 45 cm, then flat
// until the end of the range.
constexpr std::uint16_t kNothingInRange = 275;
constexpr std::uint16_t kFar = 188;
constexpr std::uint16_t kNear = 727;
constexpr float kFarFromCm = 45.0f;
constexpr float kLinearUpToCm = 3.0f;
constexpr float kNearUpToCm = 10.0f;
constexpr float kLinearSlopePerCm = 242.5f;

/// A computed curve value clamped to the analog range and truncated; NaN reads 0.
std::uint16_t toAnalog(float value) {
    // Negative results also read 0; the inverted comparison is what sends NaN into this branch as
    // well.
    if (!(value >= 0.0f)) return 0;
    if (value > kAnalogMax) return kAnalogMax;
    return static_cast<std::uint16_t>(value);
}

std::uint16_t distanceCurve(float d, float maxRangeCm) {
    // The range test comes first: with maxRangeCm 30, a wall at 40 cm reads 275, not 188. A ray
    // that hits nothing returns the full range and so also reads 275.
    if (d >= maxRangeCm) return kNothingInRange;
    if (d >= kFarFromCm) return kFar;
    // Example: 2 cm gives 2 × 242.5 = 485.
    if (d <= kLinearUpToCm) return toAnalog(d * kLinearSlopePerCm);
    if (d <= kNearUpToCm) return kNear;
    // Example: d = 20 gives g ≈ −0.334, then 20.2 + 307.75 + 93.3 ≈ 421.3, which reads 421.
    const float g = d * 0.0444f - 1.2222f;
    return toAnalog(g * g * 180.9f + (307.75f - 279.3f * g));
}

// clearance_cm keeps its default of 0.
SensorMount mountOn(std::uint8_t port, float forward_cm, float strafe_cm, std::string name) {
    SensorMount mount;
    mount.name = std::move(name);
    mount.forward_cm = forward_cm;
    mount.strafe_cm = strafe_cm;
    mount.analog_port = port;
    return mount;
}

}  // namespace

void SimWorld::attachLineSensor(std::uint8_t port, float forward_cm, float strafe_cm, std::string name) {
    // Line sensors keep angle 0 and the default range; neither is read for them.
    sensors[port] = SensorEntry{kLineSensor, mountOn(port, forward_cm, strafe_cm, std::move(name)), 0.0f, kDefaultRangeCm};
}

void SimWorld::attachDistanceSensor(std::uint8_t port, float forward_cm, float strafe_cm, float mountAngleRad,
                                    float maxRangeCm, std::string name) {
    sensors[port] =
        SensorEntry{kDistanceSensor, mountOn(port, forward_cm, strafe_cm, std::move(name)), mountAngleRad, maxRangeCm};
}

void SimWorld::detachSensor(std::uint8_t port) { sensors.erase(port); }

// Empty for a port with no sensor and for an entry of any kind other than the two handled.
std::optional<std::uint16_t> SimWorld::readAnalog(std::uint8_t port) const {
    const auto found = sensors.find(port);
    if (found == sensors.end()) return std::nullopt;
    const SensorEntry& sensor = found->second;
    switch (sensor.kind) {
        case kLineSensor: return lineSensorValue(sensor);
        case kDistanceSensor: return distanceSensorValue(sensor);
        default: return std::nullopt;
    }
}

Vec2 SimWorld::sensorWorldPosition(const SensorMount& mount) const {
    float s = 0.0f;
    float c = 0.0f;
    ::sincosf(currentPose.theta, &s, &c);
    // The mount offset is taken relative to the rotation centre, because the pose is the rotation
    // centre. It is then rotated by the heading. Example: heading pi/2, forward 5, strafe 0 and
    // centre at 0 give (x, y + 5).
    const float f = mount.forward_cm - robotConfig.rotation_center_forward_cm;
    const float q = mount.strafe_cm - robotConfig.rotation_center_strafe_cm;
    return Vec2{(f * c + currentPose.x) - q * s, (f * s + currentPose.y) + q * c};
}

bool SimWorld::isSensorOnBlackLine(const SensorMount& mount) const {
    const Vec2 at = sensorWorldPosition(mount);
    return worldMap.isOnBlackLine(at.x, at.y);
}

std::uint16_t SimWorld::lineSensorValue(const SensorEntry& sensor) const {
    return isSensorOnBlackLine(sensor.mount) ? kOnLine : kOffLine;
}

std::uint16_t SimWorld::distanceSensorValue(const SensorEntry& sensor) const {
    const Vec2 at = sensorWorldPosition(sensor.mount);
    // The beam turns with the robot: mount angle plus heading.
    const float beam = currentPose.theta + sensor.mountAngleRad;
    // The ray uses the same cached walls as the motion, so distance readings match what the body
    // collides with.
    const float d = collision::raycastDistanceCm(at.x, at.y, beam, sensor.maxRangeCm, collisionWalls());
    return distanceCurve(d, sensor.maxRangeCm);
}

}  // namespace libkelm::sim
