#pragma once

namespace libvela::motion {

/// Where a DirectionalLineFollowMotion applies its line correction. Any
/// other stored value acts as Angular.
enum class LineFollowCorrectionMode : int {
  /// The correction is the yaw-rate command (rad/s).
  Angular = 0,
  /// The correction adds to the sideways speed, as a share of its limit.
  Lateral = 1,
  /// The correction adds to the forward speed, as a share of its limit.
  Forward = 2,
};

/// What a DirectionalLineFollowMotion is to do. The motion keeps its own
/// copy; nothing here is clamped, and out-of-range values act as given (a
/// negative heading_speed drives backwards). Its start refuses a number
/// here that is NaN or infinite.
struct DirectionalLineFollowMotionConfig {
  /// Share of linear.max_velocity commanded as forward speed.
  double heading_speed = 0.0;
  /// Share of lateral.max_velocity commanded as sideways speed.
  double strafe_speed = 0.0;
  /// Straight-line distance from the start position that completes the
  /// motion, when has_distance_target is set.
  double distance_m = 0.0;
  /// False: the motion never completes by itself; the caller ends it.
  bool has_distance_target = false;
  /// Gains of the PID on the sensor error.
  double kp = 0.4;
  double ki = 0.0;
  double kd = 0.1;
  LineFollowCorrectionMode correction_mode = LineFollowCorrectionMode::Angular;
  /// In the Lateral and Forward modes, hold the heading the robot had at
  /// start; no effect in Angular.
  bool heading_hold = true;
  /// Multiplies the line PID output: −1 reverses the correction, 0 switches
  /// it off. Adapts the caller's sign convention of the error to the robot.
  double correction_sign = 1.0;
};

}  // namespace libvela::motion
