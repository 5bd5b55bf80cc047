#include "accumulated_turn.hpp"

#include <cmath>

#include "angle_wrap.hpp"

namespace libvela::motion {

void AccumulatedTurn::restart(double heading_rad) {
  previous_heading_rad = heading_rad;
  accumulated_angle_rad = 0.0;
}

double AccumulatedTurn::advance(double heading_rad) {
  const double change_rad = wrapModulus(heading_rad - previous_heading_rad);
  // A reading that glitched (NaN or infinite) says nothing about the turn:
  // in the sum it would stay for good. It is skipped, and after a glitched
  // previous reading the count resumes from this one.
  if (std::isfinite(change_rad)) {
    accumulated_angle_rad += change_rad;
  }
  if (std::isfinite(heading_rad)) {
    previous_heading_rad = heading_rad;
  }
  return change_rad;
}

double AccumulatedTurn::angleAt(double heading_rad) const {
  return accumulated_angle_rad + wrapModulus(heading_rad - previous_heading_rad);
}

}  // namespace libvela::motion
