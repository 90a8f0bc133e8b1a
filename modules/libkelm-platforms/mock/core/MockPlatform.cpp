/*
 * Keeps the last motor, servo, analog, digital and IMU values of the controller's ports under the
 * state lock. Keeps an optional simulator, its odometry origin and the auto-tick settings in a
 * separately allocated attachment under the sim lock. Motor commands update the port state first,
 * then forward to an attached simulator; the latch is rechecked in each half, so after it only
 * stops get through. Encoder, back-EMF, analog and gyro z reads ask the simulator first and fall
 * back to the port state or the built-in motor model. Analog and gyro z reads advance the
 * simulator by one auto-tick step before answering.
 */
#include "libkelm-platforms/mock/core/MockPlatform.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "libkelm-map/WorldMap.hpp"
#include "libkelm-sim/Angle.hpp"
#include "libkelm-sim/SimWorld.hpp"

namespace platform::mock::core {

using libkelm::sim::Pose2D;
using libkelm::sim::SimWorld;

namespace {

constexpr std::uint16_t kInitialAnalogValue = 512;
constexpr float kStandardGravity = 9.81f;
// Default cap on one auto-tick step, in seconds: a gap of 0.2 s between reads advances the
// simulator by only 0.05 s.
constexpr float kDefaultAutoTickMaxStep = 0.05f;
// Static analog noise is ten noise draws wide: standard deviation 0.1 counts.
constexpr float kAnalogNoiseScale = 10.0f;
// Motor model without simulator: duty 400 is full speed; one step moves 0.1 ticks per unit of speed.
constexpr float kFullDuty = 400.0f;
constexpr float kModelStepTicks = 0.1f;
constexpr float kModelBemfPerSpeed = 12.0f;
constexpr float kModelBemfNoiseScale = 0.5f;

/// Seconds on the steady clock since this function's first call, which returns exactly 0.
double defaultClock() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point now = Clock::now();
    // The static is initialised from the first call's own `now`, which is why that call yields 0;
    // every later call measures from that instant.
    static const Clock::time_point start = now;
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start);
    return static_cast<double>(elapsed.count()) / 1e9;
}

// The steady clock's tick count, truncated to its low 32 bits, seeds the noise engine, so the
// noise sequence depends on when the platform is built.
std::uint32_t steadyClockSeed() {
    return static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

/// |value| as an unsigned number; exact for INT32_MIN too.
std::uint32_t magnitude(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    // Negating in unsigned arithmetic wraps modulo 2^32: INT32_MIN has bits 0x80000000, and 0
    // minus that is again 0x80000000, i.e. 2147483648, without the overflow of negating the int.
    return value < 0 ? 0u - bits : bits;
}

// Velocity 0 gives Off, which together with the duty 0 that `magnitude` yields counts as a stop
// for the latch.
MotorDir directionOf(std::int32_t value) {
    if (value > 0) return MotorDir::Forward;
    if (value < 0) return MotorDir::Reverse;
    return MotorDir::Off;
}

}  // namespace

// Everything guarded by the sim lock. Only `world` is replaced on configure or reset on detach, so
// the origin and auto-tick settings outlive both.
struct MockPlatform::SimAttachment {
    std::unique_ptr<SimWorld> world;
    Pose2D origin;
    bool autoTickEnabled = false;
    std::function<double()> clock = defaultClock;
    // Clock reading of the last auto-tick step or settings change; the next step advances by the
    // difference from it.
    double lastAutoTickTime = 0.0;
    float autoTickMaxStep = kDefaultAutoTickMaxStep;
};

MockPlatform& MockPlatform::instance() {
    // Deliberately never destroyed: the exit-time motor stops of the fail-safes must find the
    // platform and its simulator intact, whenever they run.
    static MockPlatform* const platform = new MockPlatform();
    return *platform;
}

MockPlatform::MockPlatform()
    : noiseEngine_(steadyClockSeed()),
      createdAt_(std::chrono::system_clock::now()),
      attachment_(std::make_unique<SimAttachment>()) {
    // Static analog ports start at 512 and the IMU reads gravity on accel z and 1 on mag z; every
    // other axis and the digital mask start at 0.
    analog_.fill(kInitialAnalogValue);
    imu_[AccelZ] = kStandardGravity;
    imu_[MagZ] = 1.0f;
}

MockPlatform::~MockPlatform() = default;

// ---- Port state and emulation ----

bool MockPlatform::init() {
    std::lock_guard lock(stateMutex_);
    return true;
}

// Example: Forward with duty 300 stores duty 300 and sends +75 percent; Forward with duty 3 stores
// Forward but sends 0 percent.
void MockPlatform::setMotor(std::uint8_t port, MotorDir dir, std::uint32_t duty) {
    if (port >= kMotorPorts) return;
    int percent = 0;
    {
        std::lock_guard lock(stateMutex_);
        if (dropsMotorCommand(dir, duty)) return;
        motors_[port].dir = dir;
        motors_[port].duty = duty;
        // Computed under the state lock so the simulator half reuses it without touching port
        // state again.
        percent = motorCommandToSignedPercent(dir, duty);
    }
    std::lock_guard lock(simMutex_);
    if (dropsMotorCommand(dir, duty)) return;
    if (attachment_->world) attachment_->world->setMotorCommand(port, percent);
}

int MockPlatform::motorCommandToSignedPercent(MotorDir dir, std::uint32_t duty) const {
    // Integer division truncates: duty 402 gives 100, 399 gives 99, 0..3 give 0. Any 32-bit duty
    // divided by 4 fits in an int.
    const auto percent = static_cast<int>(duty / 4);
    switch (dir) {
        case MotorDir::Forward: return percent;
        case MotorDir::Reverse: return -percent;
        default: return 0;
    }
}

// The simulator gets the velocity itself, not a percent, while the port state keeps its magnitude
// as duty, so the model without simulator treats velocity 400 as full speed.
void MockPlatform::setMotorVelocity(std::uint8_t port, std::int32_t velocity) {
    if (port >= kMotorPorts) return;
    const MotorDir dir = directionOf(velocity);
    const std::uint32_t duty = magnitude(velocity);
    {
        std::lock_guard lock(stateMutex_);
        if (dropsMotorCommand(dir, duty)) return;
        motors_[port].dir = dir;
        motors_[port].duty = duty;
    }
    std::lock_guard lock(simMutex_);
    if (dropsMotorCommand(dir, duty)) return;
    if (attachment_->world) attachment_->world->setMotorVelocityCommand(port, velocity);
}

// Atomic, so the fail-safe thread can set it without either lock.
void MockPlatform::latchMotorCommands() {
    motorCommandsLatched_.store(true);
}

// A command that checked the latch before it was set holds the lock it checked under, so a stop
// sent after the latch takes that lock after the command and overrides it, in the port state and in
// the simulator alike.
bool MockPlatform::dropsMotorCommand(MotorDir dir, std::uint32_t duty) const {
    // Only Off with duty 0 is a stop: after the latch, Forward with duty 0 or Off with a nonzero
    // duty is dropped.
    const bool isStop = dir == MotorDir::Off && duty == 0;
    return !isStop && motorCommandsLatched_.load();
}

std::int32_t MockPlatform::getMotorPosition(std::uint8_t port) const {
    if (port >= kMotorPorts) return 0;
    {
        std::lock_guard lock(simMutex_);
        if (attachment_->world) return attachment_->world->motorPositionTicks(port);
    }
    std::lock_guard lock(stateMutex_);
    // The model position moves only in `update()` steps, so it stays 0 until `update` runs; lround
    // sends -2.5 to -3.
    return static_cast<std::int32_t>(std::lround(motors_[port].modelPosition));
}

// Neither this nor `getMotorPosition` runs an auto-tick step, so a simulator reading is as of its
// last tick.
float MockPlatform::getBemf(std::uint8_t port) const {
    if (port >= kMotorPorts) return 0.0f;
    {
        std::lock_guard lock(simMutex_);
        if (attachment_->world) return static_cast<float>(attachment_->world->motorBemf(port));
    }
    std::lock_guard lock(stateMutex_);
    return motors_[port].modelBemf;
}

void MockPlatform::setServo(std::uint8_t port, ServoMode mode, std::uint16_t position) {
    if (port >= kServoPorts) return;
    std::lock_guard lock(stateMutex_);
    // Both fields are replaced together; before any command a slot holds Disabled and 1500.
    servos_[port] = ServoSlot{mode, position};
}

ServoMode MockPlatform::getServoMode(std::uint8_t port) const {
    if (port >= kServoPorts) return ServoMode::FullyDisabled;
    std::lock_guard lock(stateMutex_);
    return servos_[port].mode;
}

std::uint16_t MockPlatform::getServoPosition(std::uint8_t port) const {
    if (port >= kServoPorts) return 0;
    std::lock_guard lock(stateMutex_);
    return servos_[port].position;
}

void MockPlatform::setAnalogValue(std::uint8_t port, std::uint16_t value) {
    if (port >= kAnalogPorts) return;
    std::lock_guard lock(stateMutex_);
    // kAnalogMax has the same type as value, so std::min deduces uint16_t; 2000 is stored as 1023.
    analog_[port] = std::min(value, kAnalogMax);
}

std::uint16_t MockPlatform::getAnalog(std::uint8_t port) const {
    if (port >= kAnalogPorts) return 0;
    {
        std::lock_guard lock(simMutex_);
        // The auto-tick step runs before the simulator is asked, even for a port with no simulated
        // sensor.
        autoTickLocked();
        if (attachment_->world) {
            // An empty optional means no simulated sensor on this port; the static value is then
            // read after the sim lock is released, keeping the two locks apart.
            if (const std::optional<std::uint16_t> simulated = attachment_->world->readAnalog(port)) {
                return *simulated;
            }
        }
    }
    return noisyStaticAnalog(port);
}

std::uint16_t MockPlatform::noisyStaticAnalog(std::uint8_t port) const {
    std::lock_guard lock(stateMutex_);
    // Example: static 512 with a draw of 0.03 gives 512.3, truncated to 512; static 0 with a
    // negative draw is clamped to 0 before the unsigned cast.
    const float reading = static_cast<float>(analog_[port]) + kAnalogNoiseScale * noise_(noiseEngine_);
    if (reading < 0.0f) return 0;
    if (reading > static_cast<float>(kAnalogMax)) return kAnalogMax;
    return static_cast<std::uint16_t>(reading);
}

void MockPlatform::setDigitalValue(std::uint8_t port, bool value) {
    if (port >= kDigitalPorts) return;
    // A port below 16 keeps the shift inside the 16-bit mask; port 3 gives 0x0008.
    const auto bit = static_cast<std::uint16_t>(1u << port);
    std::lock_guard lock(stateMutex_);
    // Setting ORs the bit in, clearing ANDs with its complement; the other ports keep their
    // levels.
    digitalMask_ = static_cast<std::uint16_t>(value ? (digitalMask_ | bit) : (digitalMask_ & ~bit));
}

bool MockPlatform::getDigital(std::uint8_t port) const {
    if (port >= kDigitalPorts) return false;
    std::lock_guard lock(stateMutex_);
    return ((digitalMask_ >> port) & 1u) != 0;
}

std::uint16_t MockPlatform::getDigitalRaw() const {
    std::lock_guard lock(stateMutex_);
    return digitalMask_;
}

void MockPlatform::setIMUValues(float gx, float gy, float gz, float ax, float ay, float az, float mx,
                                float my, float mz) {
    std::lock_guard lock(stateMutex_);
    // The braced order must match ImuAxis: gyro, accel, then mag, each x, y, z.
    imu_ = {gx, gy, gz, ax, ay, az, mx, my, mz};
}

float MockPlatform::getGyroX() const { return addNoise(imu_[GyroX]); }
float MockPlatform::getGyroY() const { return addNoise(imu_[GyroY]); }
float MockPlatform::getAccelX() const { return addNoise(imu_[AccelX]); }
float MockPlatform::getAccelY() const { return addNoise(imu_[AccelY]); }
float MockPlatform::getAccelZ() const { return addNoise(imu_[AccelZ]); }
float MockPlatform::getMagX() const { return addNoise(imu_[MagX]); }
float MockPlatform::getMagY() const { return addNoise(imu_[MagY]); }
float MockPlatform::getMagZ() const { return addNoise(imu_[MagZ]); }

float MockPlatform::getGyroZ() const {
    std::lock_guard lock(simMutex_);
    autoTickLocked();
    // With a simulator attached the static gyro z is ignored; noise of deviation 0.01 is added
    // either way.
    const float rate = attachment_->world ? attachment_->world->yawRateRadS() : imu_[GyroZ];
    return addNoise(rate);
}

float MockPlatform::addNoise(float value) const { return value + noise_(noiseEngine_); }

std::uint32_t MockPlatform::getLastUpdateUs() const {
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now() - createdAt_);
    // The cast keeps the low 32 bits, so the value wraps to 0 every 2^32 microseconds, about 71.6
    // minutes.
    return static_cast<std::uint32_t>(elapsed.count());
}

// Example: Reverse with duty 200 gives speed -0.5, moves -0.05 ticks per step and sets back-EMF
// near -6; Off motors keep their position. Any direction other than Off and Forward counts as
// reverse here.
void MockPlatform::updateMotorSimulation() {
    for (MotorSlot& slot : motors_) {
        if (slot.dir == MotorDir::Off) {
            slot.modelBemf = 0.0f;
            continue;
        }
        const float speed = static_cast<float>(slot.duty) / kFullDuty;
        const float signedSpeed = slot.dir == MotorDir::Forward ? speed : -speed;
        slot.modelPosition += kModelStepTicks * signedSpeed;
        slot.modelBemf = kModelBemfNoiseScale * addNoise(0.0f) + kModelBemfPerSpeed * signedSpeed;
    }
}

// Runs whether or not a simulator is attached; with one attached, position and back-EMF reads come
// from the simulator instead.
bool MockPlatform::update() {
    std::lock_guard lock(stateMutex_);
    updateMotorSimulation();
    return true;
}

// ---- Simulator attachment, odometry origin and auto-tick ----

void MockPlatform::configureSim(const libkelm::sim::RobotConfig& robot,
                                const libkelm::sim::SimMotorMap& motors, libkelm::map::WorldMap map,
                                const Pose2D& start) {
    std::lock_guard lock(simMutex_);
    // The fresh simulator is attached before the old one goes, so the pointer never dangles.
    std::unique_ptr<SimWorld> previous = std::exchange(attachment_->world, std::make_unique<SimWorld>());
    // Destroys the old simulator now, while the sim lock is still held.
    previous.reset();
    SimWorld& world = *attachment_->world;
    world.configure(robot, motors);
    world.setMap(std::move(map));
    world.setPose(start);
    // The start pose becomes the origin, so relative odometry reads (0, 0, 0) right after
    // configuring.
    attachment_->origin = start;
}

void MockPlatform::detachSim() {
    std::lock_guard lock(simMutex_);
    // Afterwards commands only update port state, and reads fall back to the motor model and
    // static values.
    attachment_->world.reset();
}

bool MockPlatform::hasSim() const {
    std::lock_guard lock(simMutex_);
    return attachment_->world != nullptr;
}

SimWorld* MockPlatform::sim() { return attachment_->world.get(); }

Pose2D MockPlatform::simPose() const {
    std::lock_guard lock(simMutex_);
    return attachment_->world ? attachment_->world->pose() : Pose2D{};
}

Pose2D MockPlatform::simRelativePose() const {
    std::lock_guard lock(simMutex_);
    if (!attachment_->world) return Pose2D{};
    const Pose2D pose = attachment_->world->pose();
    const Pose2D& origin = attachment_->origin;
    // Rotates the world-frame offset by minus the origin heading. Example: origin (10, 0, pi/2),
    // pose (10, 5, pi/2): dx 0, dy 5, c 0, s 1 give x 5, y 0, theta 0, five cm straight ahead.
    const float dx = pose.x - origin.x;
    const float dy = pose.y - origin.y;
    const float c = std::cos(origin.theta);
    const float s = std::sin(origin.theta);
    Pose2D relative;
    relative.x = dx * c + dy * s;
    relative.y = -dx * s + dy * c;
    relative.theta = libkelm::sim::wrapAngle(pose.theta - origin.theta);
    return relative;
}

void MockPlatform::resetSimOrigin() {
    std::lock_guard lock(simMutex_);
    if (attachment_->world) attachment_->origin = attachment_->world->pose();
}

float MockPlatform::simYawRate() const {
    std::lock_guard lock(simMutex_);
    return attachment_->world ? attachment_->world->yawRateRadS() : 0.0f;
}

void MockPlatform::tickSim(float dt) {
    std::lock_guard lock(simMutex_);
    if (attachment_->world) attachment_->world->tick(dt);
}

void MockPlatform::setAutoTickEnabled(bool enabled) {
    std::lock_guard lock(simMutex_);
    attachment_->autoTickEnabled = enabled;
    // Restarting the reference means time spent disabled is not replayed when auto-tick is turned
    // back on.
    attachment_->lastAutoTickTime = attachment_->clock();
}

bool MockPlatform::isAutoTickEnabled() const {
    std::lock_guard lock(simMutex_);
    return attachment_->autoTickEnabled;
}

void MockPlatform::setClockSource(std::function<double()> clock) {
    std::lock_guard lock(simMutex_);
    if (clock) {
        attachment_->clock = std::move(clock);
    } else {
        attachment_->clock = defaultClock;
    }
    // Rereads from the new clock, since readings of two different clocks cannot be subtracted.
    attachment_->lastAutoTickTime = attachment_->clock();
}

void MockPlatform::setAutoTickMaxStep(float seconds) {
    if (!(seconds > 0.0f)) return;  // also refuses NaN, so the cap can never be lost
    std::lock_guard lock(simMutex_);
    attachment_->autoTickMaxStep = seconds;
}

// Const yet mutating: the attachment sits behind a pointer, so const getters can advance the
// simulator.
void MockPlatform::autoTickLocked() const {
    SimAttachment& a = *attachment_;
    if (!a.autoTickEnabled || !a.world) return;
    const double now = a.clock();
    const double dt = now - a.lastAutoTickTime;
    // The reference moves even when dt <= 0, so a clock that steps back makes the next step
    // measure from the earlier value.
    a.lastAutoTickTime = now;
    if (dt <= 0.0) return;
    // Time beyond the cap is dropped, not carried over.
    a.world->tick(dt > static_cast<double>(a.autoTickMaxStep) ? a.autoTickMaxStep : static_cast<float>(dt));
}

// For callers outside the class, which do not hold the sim lock.
void MockPlatform::autoTickIfEnabled() const {
    std::lock_guard lock(simMutex_);
    autoTickLocked();
}

}  // namespace platform::mock::core
