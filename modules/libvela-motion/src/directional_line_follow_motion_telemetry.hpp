#pragma once

namespace libvela::motion {

/// One cycle of a DirectionalLineFollowMotion that ran its control law, or
/// its completing cycle (finished set, correction and commands 0).
struct DirectionalLineFollowMotionTelemetry {
  double time_s;
  double dt;
  /// The sensor error this cycle used.
  double error;
  /// Line PID output times correction_sign.
  double correction;
  /// Heading-hold error; 0 when no heading hold acted.
  double heading_error_rad;
  /// The base forward and sideways speeds fixed at start.
  double heading_speed_mps;
  double strafe_speed_mps;
  double cmd_vx_mps;
  double cmd_vy_mps;
  double cmd_wz_radps;
  /// Displacement from the start position, not the length of the path.
  double straight_distance_m;
  bool finished;
};

}  // namespace libvela::motion
