#pragma once

// Plain values exchanged by the simulator, the mock platform and Python. Units: centimetres and
// radians on the table, metres for the wheel geometry, seconds for time.

#include <cstdint>
#include <string>
#include <vector>

#include "libkelm-sim/Angle.hpp"

namespace libkelm::sim {

/// A pose on the table: position of the robot's rotation centre (cm) and heading (rad, 0 along +x,
/// positive towards +y).
struct Pose2D {
    float x = 0.0f;
    float y = 0.0f;
    float theta = 0.0f;

    /// The pose with the heading given in degrees (pi * degrees / 180, in float).
    static Pose2D fromDegrees(float x, float y, float thetaDeg) { return {x, y, kPi * thetaDeg / 180.0f}; }
    /// The heading in degrees (180 * theta / pi, in float).
    float thetaDeg() const { return 180.0f * theta / kPi; }
};

/// A planar vector or point in table centimetres.
struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
};

/// Where a line or distance sensor sits on the robot and which analog port it reports on.
struct SensorMount {
    std::string name;
    float forward_cm = 0.0f;  ///< along the robot's heading
    float strafe_cm = 0.0f;   ///< across the heading, towards +y at heading 0
    std::uint8_t analog_port = 0;
    float clearance_cm = 0.0f;
};

/// The robot body, its rotation centre and wheel geometry, and its sensors.
struct RobotConfig {
    float width_cm = 18.0f;
    float length_cm = 18.0f;
    float rotation_center_forward_cm = 0.0f;
    float rotation_center_strafe_cm = 0.0f;
    std::string drive_type = "differential";
    float wheel_radius_m = 0.03f;
    float track_width_m = 0.15f;
    float wheelbase_m = 0.15f;
    std::vector<SensorMount> line_sensors;
    std::vector<SensorMount> distance_sensors;
};

enum class DrivetrainKind : std::uint8_t {
    DIFFERENTIAL = 0,  ///< two driven wheels: left, right
    MECANUM = 1,       ///< four wheels: front left, front right, back left, back right
};

/// Which motor port drives which simulated wheel, and the wheel dynamics. The port and inversion
/// fields of the kind that is not selected have no effect.
struct SimMotorMap {
    DrivetrainKind kind = DrivetrainKind::DIFFERENTIAL;
    std::uint8_t left_port = 0;
    std::uint8_t right_port = 1;
    bool left_inverted = false;
    bool right_inverted = false;
    std::uint8_t fl_port = 0;
    std::uint8_t fr_port = 1;
    std::uint8_t bl_port = 2;
    std::uint8_t br_port = 3;
    bool fl_inverted = false;
    bool fr_inverted = false;
    bool bl_inverted = false;
    bool br_inverted = false;
    float max_wheel_velocity_rad_s = 30.0f;
    float motor_time_constant_sec = 0.1f;
    float ticks_to_rad = kTwoPi / 1440.0f;
    /// Velocity commands and back-EMF readings count encoder ticks per 1/velocity_units_per_second s.
    float velocity_units_per_second = 200.0f;
    float viscous_drag_coeff = 0.0f;      ///< 1/s
    float coulomb_friction_rad_s2 = 0.0f;
    float bemf_noise_stddev = 0.0f;       ///< back-EMF units
};

}  // namespace libkelm::sim
