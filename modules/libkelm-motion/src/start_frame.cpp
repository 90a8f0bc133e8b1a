/*
 * Keeps the start pose with its heading's cosine and sine, and rotates later displacements by
 * minus that heading.
 */
#include "libkelm-motion/src/start_frame.hpp"

#include <cmath>

namespace libkelm::motion {

StartFrame::StartFrame(double x, double y, double heading)
    : x_(x), y_(y), heading_(heading), cos_(std::cos(heading)), sin_(std::sin(heading)) {}

Eigen::Vector2d StartFrame::project(const foundation::Pose& pose) const {
    const double dx = static_cast<double>(pose.position.x()) - x_;
    const double dy = static_cast<double>(pose.position.y()) - y_;
    // With heading π/2, a move of (0, 1) in the odometry frame projects to (1, 0), straight ahead.
    return {dx * cos_ + dy * sin_, -dx * sin_ + dy * cos_};
}

}  // namespace libkelm::motion
