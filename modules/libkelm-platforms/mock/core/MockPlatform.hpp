#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>

namespace libkelm::map {
class WorldMap;
}

namespace libkelm::sim {
struct Pose2D;
struct RobotConfig;
struct SimMotorMap;
class SimWorld;
}  // namespace libkelm::sim

namespace platform::mock::core {

/// Direction code of a motor speed command.
enum class MotorDir : std::uint8_t {
    Off = 0,
    Reverse = 1,
    Forward = 2,
};

/// Mode code of a servo command.
enum class ServoMode : std::uint8_t {
    FullyDisabled = 0,
    Disabled = 1,
    Enabled = 2,
};

/// The process-wide stand-in for the motor controller: it keeps the last commands and the static
/// sensor values of the controller's ports and answers every hardware access of this build. It can
/// carry one simulated robot (`SimWorld`); while one is attached, motor commands drive it and
/// encoder, back-EMF, analog and gyro z reads come from it.
///
/// One object per process: it lives in the shared library kelm_core, which every extension module
/// links, and is reached only through `instance()`.
///
/// Lifetime and exit order: `instance()` creates the platform on first use and never destroys it.
/// The motor fail-safes stop every motor during process exit, in an order that depends on which
/// modules were loaded when; a platform that is never destroyed (and so neither is its simulator)
/// is still intact for the last of those stops, whatever that order. The operating system reclaims
/// its memory when the process ends.
///
/// Locks: a state lock guards the port state, a sim lock guards the simulator, the odometry origin
/// and the auto-tick settings. No operation ever holds both: one that needs both releases the first
/// before it takes the second, so no lock order can deadlock, and a command and a read may
/// interleave between the two halves. Once motor commands are latched, both halves drop every
/// command but a stop, so no command that checked the latch before it was set can land after a stop
/// sent after it. The noise generator is drawn under whichever lock the reading holds (or none for
/// the IMU getters other than gyro z): noisy reads must not run on two threads at once. The only
/// other thread in the system, a motor fail-safe, only latches the motor commands and calls
/// `setMotor`.
///
/// Ports are unsigned 8-bit: motors and servos 0..3, analog 0..5, digital 0..15. An out-of-range
/// port never fails: a command is ignored, a read returns 0 (false for digital).
class MockPlatform {
public:
    static constexpr std::size_t kMotorPorts = 4;
    static constexpr std::size_t kServoPorts = 4;
    static constexpr std::size_t kAnalogPorts = 6;
    static constexpr std::size_t kDigitalPorts = 16;
    static constexpr std::uint16_t kAnalogMax = 1023;

    /// The one platform of the process, created on the first call (thread-safe) and never destroyed.
    static MockPlatform& instance();

    /// Every caller reaches the platform through `instance()`; a platform of its own is for tests
    /// that need fresh state.
    MockPlatform();
    ~MockPlatform();
    MockPlatform(const MockPlatform&) = delete;
    MockPlatform& operator=(const MockPlatform&) = delete;

    // ---- Port state and emulation ----

    /// Takes and releases the state lock; always true.
    bool init();

    /// Stores direction and duty (|percent| x 4) of a speed command and hands the signed percent
    /// to an attached simulator, which clamps it to -100..100.
    void setMotor(std::uint8_t port, MotorDir dir, std::uint32_t duty);
    /// Forward: duty / 4; Reverse: -(duty / 4); anything else 0 (unsigned integer division).
    int motorCommandToSignedPercent(MotorDir dir, std::uint32_t duty) const;
    /// Stores the sign as direction and the magnitude as duty, and hands the signed velocity
    /// (encoder ticks per 1/200 s) unchanged to an attached simulator.
    void setMotorVelocity(std::uint8_t port, std::int32_t velocity);
    /// From this call until the process ends, `setMotor` and `setMotorVelocity` drop every command
    /// that would leave a motor with a direction other than off or a duty other than 0, from any
    /// thread; stops still go through. A final stop sent after the latch is therefore the last
    /// command every motor gets.
    void latchMotorCommands();
    /// Encoder ticks: from the simulator, else the motor model's position rounded half away from zero.
    std::int32_t getMotorPosition(std::uint8_t port) const;
    /// Back-EMF: the simulator's integer reading, else the motor model's value unrounded.
    float getBemf(std::uint8_t port) const;

    /// Stores mode and position; nothing reads them back.
    void setServo(std::uint8_t port, ServoMode mode, std::uint16_t position);
    /// The stored servo mode and position, for native callers that check servo commands; a port
    /// above 3 reads FullyDisabled and 0.
    ServoMode getServoMode(std::uint8_t port) const;
    std::uint16_t getServoPosition(std::uint8_t port) const;

    /// Stores min(value, 1023) as the port's static value.
    void setAnalogValue(std::uint8_t port, std::uint16_t value);
    /// Runs an auto-tick step, then answers from a simulated sensor bound to the port (without
    /// noise), else from the static value with noise of deviation 0.1, clamped to 0..1023.
    std::uint16_t getAnalog(std::uint8_t port) const;

    void setDigitalValue(std::uint8_t port, bool value);
    bool getDigital(std::uint8_t port) const;
    /// Bit n is the level of digital port n.
    std::uint16_t getDigitalRaw() const;

    /// Replaces the static IMU reading: gyro (rad/s), accelerometer (m/s^2), magnetometer.
    void setIMUValues(float gx, float gy, float gz, float ax, float ay, float az, float mx, float my,
                      float mz);
    // The IMU getters add noise to the static reading and take no lock; only gyro z follows an
    // attached simulator (and runs an auto-tick step first, under the sim lock).
    float getGyroX() const;
    float getGyroY() const;
    float getGyroZ() const;
    float getAccelX() const;
    float getAccelY() const;
    float getAccelZ() const;
    float getMagX() const;
    float getMagY() const;
    float getMagZ() const;

    /// value + one draw of normal noise (mean 0, standard deviation 0.01); the caller's lock.
    float addNoise(float value) const;
    /// Whole microseconds on the system clock since the platform was created, low 32 bits.
    std::uint32_t getLastUpdateUs() const;

    /// One step of the motor model without simulator; the caller holds the state lock.
    void updateMotorSimulation();
    /// One motor model step under the state lock; always true.
    bool update();

    // ---- Simulator attachment, odometry origin and auto-tick ----
    // All of these hold the sim lock for their whole run, except `sim()` and `autoTickLocked()`.

    /// Attaches a fresh simulator configured with copies of `robot` and `motors`, on `map`, standing
    /// at `start`, which also becomes the odometry origin. The previous simulator is destroyed;
    /// the auto-tick settings stay.
    void configureSim(const libkelm::sim::RobotConfig& robot, const libkelm::sim::SimMotorMap& motors,
                      libkelm::map::WorldMap map, const libkelm::sim::Pose2D& start);
    /// Destroys the attached simulator, if any; the origin and the auto-tick settings stay.
    void detachSim();
    bool hasSim() const;
    /// The attached simulator or null, read without the sim lock; valid until the next
    /// `configureSim` or `detachSim`.
    libkelm::sim::SimWorld* sim();
    /// Ground-truth pose (cm, rad); (0, 0, 0) without a simulator.
    libkelm::sim::Pose2D simPose() const;
    /// Pose in the frame of the odometry origin, heading wrapped to [-pi, pi]; (0, 0, 0) without a
    /// simulator.
    libkelm::sim::Pose2D simRelativePose() const;
    /// The origin becomes the current ground-truth pose; nothing without a simulator.
    void resetSimOrigin();
    /// rad/s; 0 without a simulator.
    float simYawRate() const;
    /// Advances an attached simulator by dt seconds (dt <= 0 does nothing).
    void tickSim(float dt);

    /// Stores the flag and restarts the auto-tick reference at the clock's current value.
    void setAutoTickEnabled(bool enabled);
    bool isAutoTickEnabled() const;
    /// Replaces the clock of auto-tick (seconds as a double; only differences matter). An empty
    /// callable installs the default steady clock. The clock runs under the sim lock and must not
    /// call back into the platform.
    void setClockSource(std::function<double()> clock);
    /// Stores the cap on one auto-tick step if it is greater than 0; 0, negative values and NaN
    /// leave the old cap.
    void setAutoTickMaxStep(float seconds);
    /// One auto-tick step: advances an attached simulator by the clock time elapsed since the last
    /// step, at most the maximum step (the excess is dropped). The caller holds the sim lock.
    void autoTickLocked() const;
    /// Takes the sim lock and runs `autoTickLocked`.
    void autoTickIfEnabled() const;

private:
    struct MotorSlot {
        MotorDir dir = MotorDir::Off;
        std::uint32_t duty = 0;
        float modelPosition = 0.0f;  // encoder ticks
        float modelBemf = 0.0f;
    };
    struct ServoSlot {
        ServoMode mode = ServoMode::Disabled;
        std::uint16_t position = 1500;
    };
    enum ImuAxis : std::size_t { GyroX, GyroY, GyroZ, AccelX, AccelY, AccelZ, MagX, MagY, MagZ, ImuAxes };
    // The simulator attachment lives behind this pointer so that the hardware units that include
    // this header do not pull in the simulator's headers.
    struct SimAttachment;

    /// Whether the latch drops this command; read under whichever lock the command holds.
    bool dropsMotorCommand(MotorDir dir, std::uint32_t duty) const;
    /// Static analog value plus noise of deviation 0.1, clamped and truncated to 0..1023.
    std::uint16_t noisyStaticAnalog(std::uint8_t port) const;

    mutable std::mutex stateMutex_;
    std::array<MotorSlot, kMotorPorts> motors_{};
    std::atomic<bool> motorCommandsLatched_{false};
    std::array<ServoSlot, kServoPorts> servos_{};
    std::array<std::uint16_t, kAnalogPorts> analog_{};
    std::uint16_t digitalMask_ = 0;
    mutable std::mt19937 noiseEngine_;
    mutable std::normal_distribution<float> noise_{0.0f, 0.01f};
    std::array<float, ImuAxes> imu_{};
    const std::chrono::system_clock::time_point createdAt_;

    mutable std::mutex simMutex_;
    const std::unique_ptr<SimAttachment> attachment_;
};

}  // namespace platform::mock::core
