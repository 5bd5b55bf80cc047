#pragma once

namespace libvela::motion {

/// What an ArcMotion is to do. The motion keeps its own copy.
struct ArcMotionConfig {
  /// Radius of the arc; a value not above 1e-6 (zero and negative included)
  /// selects the angular limits alone.
  double radius_m = 0.0;
  /// Signed heading change, positive the way the odometry heading grows; may
  /// exceed π.
  double arc_angle_rad = 0.0;
  /// Share of the largest yaw rate; clamped into [0.01, 1.0] by the motion.
  double speed_scale = 1.0;
  /// False: the linear speed is commanded along vx; true: along vy.
  bool lateral = false;
};

}  // namespace libvela::motion
