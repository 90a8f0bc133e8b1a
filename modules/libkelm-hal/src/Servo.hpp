#pragma once

#include "libkelm-hal/src/PortRegistry.hpp"

namespace libkelm::hal::servo {

/// One of the controller's servo ports (0..3). It remembers the last commanded position because
/// enabling and disabling resend it. It holds its port in the servo port registry for its whole life.
///
/// Positions are floats in the unit of the smooth move's target (degrees); the platform takes an
/// unsigned 16-bit position, so a command sends the position truncated toward zero, clamped to
/// 0..65535, and 0 for NaN.
class Servo {
public:
    static constexpr unsigned kHighestPort = 3;

    /// Throws std::out_of_range "Port number out of range" for a port outside 0..3, before anything
    /// is claimed. Sends nothing to the platform.
    explicit Servo(int port);
    /// Releases the port; the servo's mode on the platform stays as it was.
    ~Servo();
    Servo(const Servo&) = delete;
    Servo& operator=(const Servo&) = delete;

    /// Stores the position and sends it with mode Enabled: a position command always enables.
    void setPosition(float position);
    /// The last commanded position exactly as it was given.
    float getPosition() const;
    /// Resends the stored position with mode Enabled.
    void enable() const;
    /// Resends the stored position with mode Disabled.
    void disable() const;
    /// Commands `target` at once, exactly as setPosition: this build has no driver that honours the
    /// speed (degrees per second) or the easing selector.
    void setSmoothPosition(float target, float speed, int easing);

    /// Switches every servo port fully off with position 0, whether or not a Servo object drives it.
    /// Stored positions stay, so a later enable() resends them.
    static void fullyDisableAll();

    /// Claims `port` in the servo registry; a second claim logs a warning and goes on.
    static void registerServoPort(int port);
    static void unregisterServoPort(int port);

    static inline detail::PortRegistry registry_;

    // Not guarded: one Servo object is used from one thread at a time.
    float position = 0.0f;
    const int port;
};

}  // namespace libkelm::hal::servo
