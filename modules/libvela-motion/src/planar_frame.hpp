#pragma once

#include <cmath>

namespace libvela::motion {

/// A displacement split along a planar frame's axes: along its heading and
/// along heading + π/2 (to its left).
struct FrameDisplacement {
  double forward_m;
  double lateral_m;
};

/// A planar frame of fixed heading, held as the cosine and sine that turning
/// a displacement into it takes. Built once, where the heading is fixed (at
/// construction or at start), so that no cycle pays for the trigonometry.
struct PlanarFrame {
  double cos_heading = 1.0;
  double sin_heading = 0.0;

  static PlanarFrame at(double heading_rad) { return PlanarFrame{std::cos(heading_rad), std::sin(heading_rad)}; }

  /// The world displacement (dx_m, dy_m) seen from this frame, oriented as
  /// the drive's body command (vx forward, vy left).
  FrameDisplacement displacementOf(double dx_m, double dy_m) const {
    return FrameDisplacement{cos_heading * dx_m + sin_heading * dy_m, cos_heading * dy_m - sin_heading * dx_m};
  }
};

}  // namespace libvela::motion
