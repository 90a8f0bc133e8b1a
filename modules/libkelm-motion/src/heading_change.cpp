#include "libkelm-motion/src/heading_change.hpp"

#include "libkelm-motion/src/motion.hpp"

namespace libkelm::motion {

void HeadingChange::restart(double heading, double initialRate) {
    lastHeading_ = heading;
    total_ = 0.0;
    rate_ = initialRate;
}

void HeadingChange::step(double heading, double dt) {
    const double delta = wrap_(heading - lastHeading_);
    total_ += delta;
    lastHeading_ = heading;
    rate_ = filterRate(rate_, delta, dt);
}

}  // namespace libkelm::motion
