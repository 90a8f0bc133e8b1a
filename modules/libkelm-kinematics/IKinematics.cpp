#include "libkelm-kinematics/IKinematics.hpp"

namespace libkelm::kinematics {

// Out of line, so that the contract's type information lives once, in the shared library.
IKinematics::~IKinematics() = default;

}  // namespace libkelm::kinematics
