#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "libkelm-map/WorldMap.hpp"
#include "libkelm-sim/CollisionWallCache.hpp"
#include "libkelm-sim/SimTypes.hpp"

namespace libkelm::sim {

/// A two-dimensional kinematic simulator of one robot on a table map. Motor commands set wheel
/// targets; `tick` turns them into wheel speeds (first-order lag, viscous drag, Coulomb friction),
/// the wheel speeds into body motion (differential or mecanum) and moves the robot, stopped or
/// deflected by walls. It answers encoder, back-EMF and line and distance sensor readings.
///
/// Units: pose and map in centimetres and radians, wheel geometry in metres, wheel speeds in rad/s,
/// time in seconds; all arithmetic single precision. Nothing throws.
///
/// No lock of its own: the mock platform's attached simulator is used under the platform's sim
/// lock, a standalone one on one thread. Const readings are not safe to run concurrently either
/// (back-EMF noise and the collision walls are updated on demand).
class SimWorld {
public:
    static constexpr std::uint8_t kLineSensor = 0;
    static constexpr std::uint8_t kDistanceSensor = 1;
    static constexpr float kDefaultRangeCm = 100.0f;

    /// A sensor bound to an analog port.
    struct SensorEntry {
        std::uint8_t kind = kLineSensor;  ///< kLineSensor or kDistanceSensor
        SensorMount mount;
        float mountAngleRad = 0.0f;           ///< beam direction relative to the heading (distance sensors)
        float maxRangeCm = kDefaultRangeCm;  ///< beam range (distance sensors)
    };
    /// Result of portToWheelIndex for a port that no active wheel uses.
    static constexpr std::size_t kNoWheel = static_cast<std::size_t>(-1);

    /// Default robot and motor map, empty 0 x 0 map, pose (0, 0, 0), empty trace, no sensors, wheels
    /// at rest, back-EMF noise seeded with 42.
    SimWorld();

    /// Copies both configurations and stops the wheels (targets, speeds, angles and yaw rate to 0);
    /// pose, map, trace, sensors and noise generator stay. Nothing is validated.
    void configure(const RobotConfig& robot, const SimMotorMap& motors);
    void setMap(libkelm::map::WorldMap map);
    const libkelm::map::WorldMap& map() const;

    /// Teleports the robot; the trace restarts with `pose` as its only entry. Wheels stay.
    void setPose(const Pose2D& pose);
    /// Ground-truth pose of the rotation centre.
    Pose2D pose() const;
    /// Body yaw rate of the last tick, rad/s (also while a wall holds the robot).
    float yawRateRadS() const;
    /// Speed of wheel 0 and wheel 1 (front left and front right for mecanum), rad/s.
    float wheelOmegaLeft() const;
    float wheelOmegaRight() const;
    /// Poses recorded by setPose and by every tick; unbounded until cleared.
    const std::vector<Pose2D>& trace() const;
    void clearTrace();

    /// 4 for a mecanum map, 2 otherwise.
    std::size_t activeWheelCount() const;
    /// The first active wheel driven by `port`, or kNoWheel.
    std::size_t portToWheelIndex(std::uint8_t port) const;
    std::uint8_t wheelPort(std::size_t wheel) const;
    bool wheelInverted(std::size_t wheel) const;
    /// The command on the wheel's port (rad/s), negated for an inverted wheel; 0 for a port above 3.
    float targetOmega(std::size_t wheel) const;

    /// Open-loop power: percent clamped to -100..100 of max_wheel_velocity_rad_s. Ports above 3 are ignored.
    void setMotorCommand(std::uint8_t port, int percent);
    /// Velocity in encoder ticks per 1/velocity_units_per_second s, unclamped. Ports above 3 are ignored.
    void setMotorVelocityCommand(std::uint8_t port, int velocity);
    /// Encoder ticks of the wheel on `port` (its own rotation, inversion ignored); 0 without a wheel.
    std::int32_t motorPositionTicks(std::uint8_t port) const;
    /// Back-EMF of the wheel on `port` in velocity units, with the configured noise; 0 without a wheel.
    std::int32_t motorBemf(std::uint8_t port) const;

    /// Advances the simulation by dt seconds; a step that is not positive (NaN included) does nothing.
    void tick(float dt);

    /// Binds a line sensor to `port`, replacing any sensor there.
    void attachLineSensor(std::uint8_t port, float forward_cm, float strafe_cm, std::string name);
    /// Binds a distance sensor to `port`, replacing any sensor there.
    void attachDistanceSensor(std::uint8_t port, float forward_cm, float strafe_cm, float mountAngleRad,
                              float maxRangeCm, std::string name);
    void detachSensor(std::uint8_t port);
    /// The value (0..1023, without noise) of the sensor on `port`; empty without one.
    std::optional<std::uint16_t> readAnalog(std::uint8_t port) const;
    /// Where a sensor with this mount is on the table now.
    Vec2 sensorWorldPosition(const SensorMount& mount) const;
    bool isSensorOnBlackLine(const SensorMount& mount) const;

private:
    static constexpr std::size_t kMaxWheels = 4;
    static constexpr std::size_t kMotorPorts = 4;

    /// New speed of one wheel after dt under the lag factor k (wheel dynamics).
    float stepWheel(std::size_t wheel, float dt, float k) const;
    /// Pose the body would reach after dt without walls, from the new wheel speeds; sets yawRate.
    Pose2D freeTarget(float dt);
    /// The collision walls of the current map.
    const std::vector<libkelm::map::MapSegment>& collisionWalls() const;
    std::uint16_t lineSensorValue(const SensorEntry& sensor) const;
    std::uint16_t distanceSensorValue(const SensorEntry& sensor) const;

    RobotConfig robotConfig;
    SimMotorMap motorMap;
    libkelm::map::WorldMap worldMap;
    Pose2D currentPose;
    std::array<float, kMotorPorts> portTargetOmega{};
    std::array<float, kMaxWheels> wheelOmega{};
    std::array<float, kMaxWheels> wheelAngle{};
    float yawRate = 0.0f;
    std::vector<Pose2D> poseTrace;
    std::unordered_map<std::uint8_t, SensorEntry> sensors;
    mutable std::mt19937 noiseEngine{42};
    mutable std::normal_distribution<float> noiseDistribution{0.0f, 1.0f};
    mutable collision::CollisionWallCache wallCache;
};

}  // namespace libkelm::sim
