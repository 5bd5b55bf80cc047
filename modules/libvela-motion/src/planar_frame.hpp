#pragma once

#include <cmath>

namespace libvela::motion {

/// A displacement split along a planar frame's axes: along its heading and
/// along heading + π/2 (to its left).
struct FrameDisplacement {
  double forward_m;
  double lateral_m;
};

/// The world displacement (dx_m, dy_m) seen from a frame of heading
/// heading_rad, oriented as the drive's body command (vx forward, vy left).
inline FrameDisplacement displacementInFrame(double dx_m, double dy_m, double heading_rad) {
  const double c = std::cos(heading_rad);
  const double s = std::sin(heading_rad);
  return FrameDisplacement{c * dx_m + s * dy_m, c * dy_m - s * dx_m};
}

}  // namespace libvela::motion
