#pragma once

#include <Eigen/Core>

#include "foundation/types.hpp"

namespace libkelm::motion {

/// Where the robot stood when a motion started: position in metres and heading in radians, in the
/// odometry frame. Displacements since then are seen from the start heading.
class StartFrame {
public:
    StartFrame() = default;
    StartFrame(double x, double y, double heading);

    double heading() const { return heading_; }

    /// The displacement of `pose` since the start, seen from the start heading: (forward, leftward).
    Eigen::Vector2d project(const foundation::Pose& pose) const;

private:
    double x_ = 0.0;
    double y_ = 0.0;
    double heading_ = 0.0;
    // cos and sin of the heading, taken once per start instead of once per cycle.
    double cos_ = 1.0;
    double sin_ = 0.0;
};

}  // namespace libkelm::motion
