#include "libkelm-motion/src/spline_motion.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "foundation/logging.hpp"
#include "libkelm-drive/src/Drive.hpp"
#include "libkelm-motion/src/config_checks.hpp"

namespace libkelm::motion {

namespace {

constexpr int kSamplesPerSegment = 200;
// Beyond this distance from the path, metres, a cycle counts as off the path and the run warns once.
constexpr double kCrossTrackLimit = 0.15;
// Per cycle the measured arc length may fall back by at most this many times maxVelocity × dt.
constexpr double kBacktrackFactor = 2.0;
// The profile counts as ended when its setpoint is within the distance tolerance of the end and its
// speed below this (m/s); after kEndCyclesToComplete such cycles in a row the motion completes even
// when the robot lags behind.
constexpr double kEndVelocity = 0.01;
constexpr int kEndCyclesToComplete = 30;
constexpr double kVanishingTangent = 1e-12;

void warnInvalidStep(double dt) {
    KELM_LOG(logging::Level::warn, "SplineMotion::update called with invalid dt={:.6f}s", dt);
}

}  // namespace

SplineMotion::SplineMotion(const MotionContext& context, const SplineMotionConfig& config)
    : Motion(context, "SplineMotion"),
      config(config),
      maxVelocity(clampSpeedScale(config.speed_scale) * context.pid_config->linear.max_velocity),
      velocityFeedForward(context.pid_config->velocity_ff),
      profile({maxVelocity, context.pid_config->linear.acceleration, context.pid_config->linear.deceleration}),
      distanceController(context.pid_config->distance),
      headingController(createPidController(*context.pid_config, PidType::Heading)) {}

// A heading table shorter than the waypoint list would leave waypoints without a keyframe slot, a
// longer one would put keyframes at arc length 0 after the last waypoint: both are refused.
void SplineMotion::validateConfig() const {
    for (const Eigen::Vector2d& waypoint : config.waypoints_m) {
        if (!waypoint.allFinite()) {
            throw std::invalid_argument("SplineMotion: waypoints_m must be finite");
        }
    }
    for (double heading : config.headings_rad) {
        requireFinite(heading, "SplineMotion: headings_rad must be finite");
    }
    if (config.final_heading_rad) {
        requireFinite(*config.final_heading_rad, "SplineMotion: final_heading_rad must be finite");
    }
    const std::size_t headings = config.headings_rad.size();
    const std::size_t waypoints = config.waypoints_m.size();
    if (headings != 0 && headings != waypoints) {
        throw std::invalid_argument(
            fmt::format("SplineMotion: headings_rad must hold one heading per waypoint: {} given for {} waypoints",
                        headings, waypoints));
    }
}

// Waypoints so far apart that the curve's arithmetic overflows give no usable path.
std::unique_ptr<CatmullRomSpline> SplineMotion::buildPath() const {
    std::vector<Eigen::Vector2d> points{Eigen::Vector2d::Zero()};
    points.insert(points.end(), config.waypoints_m.begin(), config.waypoints_m.end());
    auto path = std::make_unique<CatmullRomSpline>(std::move(points), kSamplesPerSegment);
    requireFinite(path->totalLength(), "SplineMotion: waypoints_m are too far apart for a path of finite length");
    return path;
}

// Runs once per object. The configuration is checked, the path built and the odometry read before
// anything changes, so a refused configuration leaves the motion unstarted and every later start or
// update refuses it again, and a refused reading leaves it unstarted until a start with good readings;
// the rest of the run state is still that of construction.
void SplineMotion::start() {
    if (started) {
        return;
    }
    validateConfig();
    std::unique_ptr<CatmullRomSpline> path = buildPath();
    const foundation::Pose pose = readPose();
    const double yaw = readYaw();

    started = true;
    spline = std::move(path);
    startFrame = StartFrame(pose.position.x(), pose.position.y(), yaw);
    buildHeadingSchedule();
    drive().resetVelocityControllers();
    profile.reset({0.0, 0.0}, {spline->totalLength(), 0.0});
}

// With headings, keyframe i + 1 lies at the arc length nearest to waypoint i, each search hinted with
// the keyframe before; the last keyframe is the end of the path.
void SplineMotion::buildHeadingSchedule() {
    const double total = spline->totalLength();
    if (!config.headings_rad.empty()) {
        hasHeadingSchedule = true;
        keyframeHeadings = {0.0};
        keyframeHeadings.insert(keyframeHeadings.end(), config.headings_rad.begin(), config.headings_rad.end());
        keyframeArcLengths.assign(keyframeHeadings.size(), 0.0);
        for (std::size_t i = 0; i < config.waypoints_m.size(); ++i) {
            keyframeArcLengths[i + 1] = spline->findNearestArcLength(config.waypoints_m[i], keyframeArcLengths[i]);
        }
        keyframeArcLengths.back() = total;
    } else if (config.final_heading_rad) {
        hasHeadingSchedule = true;
        keyframeHeadings = {0.0, *config.final_heading_rad};
        keyframeArcLengths = {0.0, total};
    }
}

double SplineMotion::targetHeadingAt(double s) const {
    if (hasHeadingSchedule) {
        return scheduledHeadingAt(s);
    }
    return spline ? headingOf(unitTangentAt(s)) : 0.0;
}

// Between keyframes the heading turns the short way.
double SplineMotion::scheduledHeadingAt(double s) const {
    const std::vector<double>& a = keyframeArcLengths;
    const std::vector<double>& h = keyframeHeadings;
    if (s <= a.front()) {
        return h.front();
    }
    if (s >= a.back()) {
        return h.back();
    }
    const auto above = std::upper_bound(a.begin(), a.end(), s) - a.begin();
    const auto j = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(above, 1, std::ssize(a) - 1) - 1);
    const double f = a[j + 1] > a[j] ? (s - a[j]) / (a[j + 1] - a[j]) : 0.0;
    return h[j] + wrapAngle(h[j + 1] - h[j]) * f;
}

// The path's direction is measured like the waypoints: from +x towards +y.
double SplineMotion::headingOf(const Eigen::Vector2d& unitTangent) {
    return std::atan2(unitTangent.y(), unitTangent.x());
}

Eigen::Vector2d SplineMotion::unitTangentAt(double s) const {
    const Eigen::Vector2d tangent = spline->tangentAt(s);
    const double length = tangent.norm();
    return length < kVanishingTangent ? Eigen::Vector2d::UnitX() : Eigen::Vector2d(tangent / length);
}

void SplineMotion::update(double dt) {
    if (!enterCycle(dt, &warnInvalidStep)) {
        return;
    }
    elapsedTime += dt;
    odometry().update(dt);
    const Measurement measured = measure();
    const double total = spline->totalLength();
    const double s = measuredArcLength(measured.position, dt);
    filteredVelocity = filterRate(filteredVelocity, s - arcLength, dt);
    arcLength = s;

    profile.advance(dt);
    const TrapezoidalProfile::State& setpoint = profile.setpoint();
    const double distanceOutput = distanceController.update(setpoint.position - s, dt);
    const double v =
        limitPathVelocity(velocityFeedForward * setpoint.velocity + distanceOutput, maxVelocity, derating.speedScale());
    const bool arrived = isSettled(total - s, tuning().distance_tolerance_m, filteredVelocity, kSettledLinearRate);
    if (arrived || profileHasEnded(setpoint)) {
        complete(true);
        commandStandstill(dt);
        return;
    }

    // Without a schedule the target heading is the direction of travel along the path.
    const double setpointArcLength = std::clamp(setpoint.position, 0.0, total);
    const double pathHeading = headingOf(unitTangentAt(setpointArcLength));
    const double targetHeading =
        (hasHeadingSchedule ? scheduledHeadingAt(setpointArcLength) : pathHeading) + startFrame.heading();
    const double headingError = wrapAngle(targetHeading - measured.heading);
    const double omega = headingController->update(headingError, dt) * derating.headingScale();
    const double travel = pathHeading + startFrame.heading() - measured.heading;
    const foundation::ChassisVelocity command{v * std::cos(travel), v * std::sin(travel), omega};
    drive().setVelocity(command);
    const bool saturated = drive().update(dt).saturated;

    const double crossTrack = crossTrackAt(s, measured.position);
    const bool offPath = std::abs(crossTrack) > kCrossTrackLimit;
    if (offPath) {
        warnCrossTrackOnce(crossTrack, s);
    }
    telemetry.push_back({
        .time_s = elapsedTime,
        .dt = dt,
        .arc_length_m = s,
        .arc_target_m = total,
        .cross_track_m = crossTrack,
        .heading_rad = measured.heading,
        .target_heading_rad = targetHeading,
        .heading_error_rad = headingError,
        .filtered_velocity_mps = filteredVelocity,
        .cmd_vx_mps = command.vx,
        .cmd_vy_mps = command.vy,
        .cmd_wz_radps = command.wz,
        .setpoint_position_m = setpoint.position,
        .setpoint_velocity_mps = setpoint.velocity,
        .saturated = saturated,
        .crossTrackExceeded = offPath,
    });
    derating.apply(tuning(), saturated, std::abs(headingError));
}

SplineMotion::Measurement SplineMotion::measure() const {
    const Eigen::Vector2d position = startFrame.project(readPose());
    return {position, readHeading()};
}

// The search is hinted with the previous arc length; the result may advance without limit but fall
// back only so far per cycle, so a robot pushed backwards does not snap to an earlier part of the path.
double SplineMotion::measuredArcLength(const Eigen::Vector2d& position, double dt) const {
    const double nearest = spline->findNearestArcLength(position, arcLength);
    return std::max(nearest, arcLength - kBacktrackFactor * maxVelocity * dt);
}

bool SplineMotion::profileHasEnded(const TrapezoidalProfile::State& setpoint) {
    const double total = spline->totalLength();
    const bool atEnd =
        setpoint.position >= total - tuning().distance_tolerance_m && std::abs(setpoint.velocity) < kEndVelocity;
    endCycles = atEnd ? endCycles + 1 : 0;
    return endCycles >= kEndCyclesToComplete;
}

// Positive when the robot is to the left of the path's direction at s.
double SplineMotion::crossTrackAt(double s, const Eigen::Vector2d& position) const {
    const Eigen::Vector2d offset = position - spline->pointAt(s);
    const Eigen::Vector2d tangent = unitTangentAt(s);
    return offset.y() * tangent.x() - offset.x() * tangent.y();
}

// The run is marked as warned whether or not the message passed the log filter: one warning per run.
void SplineMotion::warnCrossTrackOnce(double crossTrack, double s) {
    if (crossTrackWarned) {
        return;
    }
    KELM_LOG(logging::Level::warn, "SplineMotion: cross-track error {:.3f} m exceeds threshold at s={:.3f}/{:.3f} m",
             crossTrack, s, spline->totalLength());
    crossTrackWarned = true;
}

bool SplineMotion::isFinished() const {
    return finished;
}

const std::vector<SplineMotionTelemetry>& SplineMotion::getTelemetry() const {
    return telemetry;
}

}  // namespace libkelm::motion
