#pragma once

namespace libkelm::sim {

/// Float pi and 2*pi: every heading wrap of the simulator uses exactly these two values.
inline constexpr float kPi = 3.1415927f;
inline constexpr float kTwoPi = 6.2831855f;

/// Brings a heading (or heading difference) into [-pi, pi] by whole turns of kTwoPi, one turn at a
/// time, so ordinary headings wrap with the rounding of repeated float subtraction. A heading too
/// large for that loop (or infinite) is first reduced with remainderf; infinity and NaN give NaN.
float wrapAngle(float theta);

}  // namespace libkelm::sim
