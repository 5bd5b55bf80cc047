#pragma once

namespace libvela::motion {

/// What a DiagonalMotion is to do. The motion keeps its own copy.
struct DiagonalMotionConfig {
  /// Direction of travel in the frame of the start pose: 0 along its
  /// forward axis, π/2 along its lateral (left) axis.
  double angle_rad = 0.0;
  /// Signed distance along that direction; negative travels the other way.
  double distance_m = 0.0;
  /// Share of the linear speed limit; clamped into [0.01, 1.0] by the motion.
  double speed_scale = 1.0;
  /// Absolute heading to hold, compared with the odometry's absolute heading.
  double target_heading_rad = 0.0;
  /// False when an outside until-condition ends the motion (speed mode).
  bool has_distance_target = true;
};

}  // namespace libvela::motion
