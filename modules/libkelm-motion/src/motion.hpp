#pragma once

// What every motion primitive shares: the context that ties it to its drive, odometry source and tuning,
// the abstract Motion with its life cycle, the choice of gain set, and the small rules of the active
// cycle (rate filter, completion test, speed-scale clamp, heading wrap).

#include <memory>

#include "foundation/pid_controller.hpp"
#include "libkelm-motion/src/motion_tuning.hpp"
#include "odometry/IOdometry.hpp"

namespace libkelm::drive {
class Drive;
}

namespace libkelm::motion {

/// Copied into every motion. The three objects are not owned and must outlive the motion (a motion
/// built from Python keeps them alive).
struct MotionContext {
    drive::Drive* drive = nullptr;
    odometry::IOdometry* odometry = nullptr;
    /// Gains, velocity_ff and limits are copied at construction; tolerances and derating settings are
    /// read through this pointer on every cycle.
    const UnifiedMotionPidConfig* pid_config = nullptr;
};

/// Selects a gain set of the tuning.
enum class PidType : int { Distance = 0, Heading = 1 };

/// A new controller from the `heading` gains for Heading, from the `distance` gains for anything else.
std::unique_ptr<foundation::PidController> createPidController(const UnifiedMotionPidConfig& config, PidType type);

/// One manoeuvre, created once and stepped with update(dt) until isFinished().
///
/// Life cycle of update(dt), shared by all motions (enterCycle):
///   1. the first call starts the motion;
///   2. a finished motion keeps commanding zero and keeps the drive's loops running (when dt > 0);
///   3. a dt that is not > 0 (NaN included) only warns or returns: the odometry source is not touched;
///   4. otherwise the motion runs its active cycle.
class Motion {
public:
    virtual ~Motion() = default;
    Motion(const Motion&) = delete;
    Motion& operator=(const Motion&) = delete;

    /// Begins the manoeuvre from the current state; does nothing once started.
    virtual void start() = 0;
    /// One control cycle of dt seconds.
    virtual void update(double dt) = 0;
    virtual bool isFinished() const = 0;

protected:
    /// Logs the motion's warning for a time step that is not > 0; null for motions that stay silent.
    using InvalidStepWarning = void (*)(double dt);

    /// `name` is the class name that the motion's errors begin with.
    Motion(const MotionContext& context, const char* name);

    /// Steps 1 to 3 of the life cycle; true when the caller goes on with its active cycle.
    bool enterCycle(double dt, InvalidStepWarning warnInvalidStep);
    /// Marks the motion finished and, when asked to, hard-stops the drive.
    void complete(bool hardStop);
    /// Sets the zero chassis velocity and steps the drive once when dt > 0.
    void commandStandstill(double dt);

    /// The readings of the odometry source, each refused with std::invalid_argument "<name>: odometry
    /// pose is not finite" (heading, yaw) when it is NaN or infinite; of the pose, x, y and the heading
    /// count, z is not read. A motion takes its readings before it changes its state, so a start or
    /// cycle that meets such a reading changes nothing (a cycle has counted its time, as when the source
    /// raises), and the next one with good readings goes on.
    foundation::Pose readPose() const;
    double readHeading() const;
    double readYaw() const;

    drive::Drive& drive() const { return *context.drive; }
    odometry::IOdometry& odometry() const { return *context.odometry; }
    const UnifiedMotionPidConfig& tuning() const { return *context.pid_config; }

    MotionContext context;
    const char* motionName;
    bool started = false;
    bool finished = false;

private:
    void requireFiniteReading(bool finite, const char* reading) const;
};

/// Filtered rate below which a motion along a path counts as settled, m/s.
inline constexpr double kSettledLinearRate = 0.02;
/// Filtered rate below which a turn or arc counts as settled, rad/s.
inline constexpr double kSettledAngularRate = 0.05;

/// The rate filter of every active cycle: 0.3 × change / dt + 0.7 × previous.
double filterRate(double previous, double change, double dt);

/// The completion test: |error| not above the tolerance and |rate| strictly below the settle limit.
bool isSettled(double error, double tolerance, double rate, double settledRate);

/// A motion's speed_scale as it applies: below 0.01 becomes 0.01, above 1 becomes 1.
double clampSpeedScale(double speedScale);

/// An angle difference wrapped into [-π, π] by the IEEE remainder.
double wrapAngle(double angle);

/// The velocity command along a path: the raw output clamped to ±maxVelocity, then derated.
double limitPathVelocity(double raw, double maxVelocity, double speedScale);

}  // namespace libkelm::motion
