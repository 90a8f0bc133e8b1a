#pragma once

// The IMU contract and its turn-axis selection. Inline on purpose: every module that programs
// against the contract compiles its own copy.

#include <algorithm>
#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

namespace libkelm::hal::imu {

/// Which angular-velocity component is the robot's turn rate.
enum class YawRateAxisMode { world_z = 0, body_x = 1, body_y = 2, body_z = 3 };

/// A parsed turn-axis text: the axis and the sign applied to its rate (+1 or -1).
struct TurnAxisConfig {
    YawRateAxisMode mode = YawRateAxisMode::world_z;
    float sign = 1.0f;
};

namespace detail {

/// '-' and ' ' become '_', everything else is lower-cased (ASCII only; other bytes pass unchanged).
inline std::string normalizeTurnAxisText(std::string text) {
    for (char& c : text) {
        if (c == '-' || c == ' ') {
            c = '_';
        } else {
            // Through unsigned char: a negative char is outside the domain of the <cctype> functions.
            const auto byte = static_cast<unsigned char>(c);
            if (byte >= 'A' && byte <= 'Z') {
                c = static_cast<char>(byte - 'A' + 'a');
            }
        }
    }
    return text;
}

}  // namespace detail

/// Parses a turn-axis text such as "world_z", "-body_x", "X" or "yaw". One leading '-' is the sign;
/// a second one makes the text invalid. Blanks are not trimmed. Throws std::invalid_argument naming
/// the input unchanged when the text names no axis.
inline TurnAxisConfig parseTurnAxisConfig(const std::string& text) {
    TurnAxisConfig config;
    std::string rest = text;
    if (!rest.empty() && rest.front() == '-') {
        rest.erase(0, 1);
        config.sign = -1.0f;
    }
    rest = detail::normalizeTurnAxisText(std::move(rest));
    if (rest.empty() || rest == "world_z" || rest == "yaw" || rest == "heading") {
        config.mode = YawRateAxisMode::world_z;
    } else if (rest == "body_x" || rest == "x") {
        config.mode = YawRateAxisMode::body_x;
    } else if (rest == "body_y" || rest == "y") {
        config.mode = YawRateAxisMode::body_y;
    } else if (rest == "body_z" || rest == "z") {
        config.mode = YawRateAxisMode::body_z;
    } else {
        throw std::invalid_argument("Invalid turn axis mode '" + text +
                                    "'. Expected one of: [-]world_z, [-]body_x, [-]body_y, [-]body_z");
    }
    return config;
}

/// The inertial measurement unit: acceleration (m/s²), angular velocity (rad/s) and magnetic field,
/// each as x, y, z, plus firmware-side heading, linear acceleration and integrated velocity.
///
/// Its one piece of logic is the turn rate: the angular-velocity component of a configurable axis,
/// with a sign, which the chassis drive closes its rotation loop on.
class IIMU {
public:
    virtual ~IIMU() = default;

    /// Fills three caller-provided arrays of three floats each.
    virtual void read(float* accel, float* gyro, float* mag) = 0;
    virtual void calibrate() = 0;
    /// Heading in radians, computed by the firmware.
    virtual float getHeading() = 0;
    /// Fills three floats (rad/s). `out` must hold three floats; this default makes no null check.
    virtual void getAngularVelocity(float* out) {
        std::array<float, 3> accel{};
        std::array<float, 3> gyro{};
        std::array<float, 3> mag{};
        read(accel.data(), gyro.data(), mag.data());
        std::copy(gyro.begin(), gyro.end(), out);
    }
    /// Gravity-compensated acceleration, three floats (m/s²).
    virtual void getLinearAcceleration(float* out) = 0;
    /// Velocity integrated by the firmware, three floats (m/s).
    virtual void getIntegratedVelocity(float* out) = 0;
    virtual void resetIntegratedVelocity() = 0;
    /// Whether the device became ready; what the argument means is the driver's business.
    virtual bool waitForReady(int timeout) = 0;

    /// The angular rate about the configured turn axis times its sign (rad/s). world_z and body_z
    /// both read the z component.
    float getYawRate() {
        std::array<float, 3> rate{};
        getAngularVelocity(rate.data());
        return rate[axisIndex(yawRateAxisMode)] * yawRateSign;
    }

    /// Selects the turn axis from a text (see parseTurnAxisConfig); on an invalid text it throws
    /// and the previous axis and sign stay.
    void setYawRateAxisMode(const std::string& text) {
        const TurnAxisConfig config = parseTurnAxisConfig(text);
        yawRateAxisMode = config.mode;
        yawRateSign = config.sign;
    }

    /// The axis name without the sign.
    std::string getYawRateAxisModeName() const {
        switch (yawRateAxisMode) {
            case YawRateAxisMode::body_x:
                return "body_x";
            case YawRateAxisMode::body_y:
                return "body_y";
            case YawRateAxisMode::body_z:
                return "body_z";
            default:
                return "world_z";
        }
    }

    YawRateAxisMode yawRateAxisMode = YawRateAxisMode::world_z;
    float yawRateSign = 1.0f;

private:
    static std::size_t axisIndex(YawRateAxisMode mode) {
        switch (mode) {
            case YawRateAxisMode::body_x:
                return 0;
            case YawRateAxisMode::body_y:
                return 1;
            default:
                return 2;
        }
    }
};

}  // namespace libkelm::hal::imu
