#pragma once

// The pose and heading source that the motions read. It comes from outside the control library; this
// build carries a stand-in with one ready source over the coprocessor odometry and a Python class that
// robot programs can subclass.

#include "foundation/types.hpp"

namespace libkelm::odometry {

// Positions in metres and headings in radians, in one fixed frame: heading 0 along +x, positive headings
// turn towards +y. Headings need not be wrapped. Used only on the calling thread.
class IOdometry {
public:
    virtual ~IOdometry() = default;

    // Refreshes the estimate for a cycle of dt seconds; called first in every control cycle.
    virtual void update(double dt) = 0;
    // x and y in metres; z is not used.
    virtual foundation::Pose getPose() = 0;
    // Makes the given pose the current estimate.
    virtual void setPose(const foundation::Pose& pose) = 0;
    virtual double getHeading() = 0;
    // Chassis velocity in the robot frame, as far as the source knows it.
    virtual foundation::ChassisVelocity getVelocity() = 0;
    virtual double getYaw() = 0;
};

}  // namespace libkelm::odometry
