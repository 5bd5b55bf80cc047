#pragma once

namespace libvela::motion {

/// Clamps a configured share of an axis speed limit into [0.01, 1.0]; zero
/// and negative shares give 0.01 so that a motion always moves.
inline double clampSpeedScale(double speed_scale) {
  if (speed_scale > 1.0) {
    return 1.0;
  }
  if (speed_scale < 0.01) {
    return 0.01;
  }
  return speed_scale;
}

}  // namespace libvela::motion
