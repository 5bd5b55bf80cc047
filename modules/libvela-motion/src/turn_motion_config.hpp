#pragma once

namespace libvela::motion {

/// What a TurnMotion is to do. The motion keeps its own copy.
struct TurnConfig {
  /// Angle to turn through from the heading at start, positive the way the
  /// odometry heading grows; may exceed π (several turns).
  double target_angle_rad = 0.0;
  /// Share of the angular speed limit; clamped into [0.01, 1.0] by the motion.
  double speed_scale = 1.0;
  /// Static-friction push (rad/s) towards the target, full outside the angle
  /// tolerance and fading linearly inside it; only a positive value acts.
  double kS = 0.0;
  /// False when an outside until-condition ends the turn (speed mode).
  bool has_angle_target = true;
};

}  // namespace libvela::motion
