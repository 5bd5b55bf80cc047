#pragma once

namespace libvela::motion {

/// One commanded cycle of a DiagonalMotion. Progress and cross-track are
/// measured in the frame of the start pose, along the direction and across it.
struct DiagonalMotionTelemetry {
  double time_s;
  double dt;
  double target_m;
  /// Progress along the direction.
  double position_m;
  double predicted_m;
  /// Offset across the direction (positive to its left).
  double cross_track_m;
  double distance_error_m;
  double actual_error_m;
  double yaw_error_rad;
  double filtered_velocity_mps;
  double cmd_vx_mps;
  double cmd_vy_mps;
  double cmd_wz_radps;
  /// Profiled command before the speed clamp and the speed scale.
  double pid_primary_raw;
  double pid_cross_raw;
  /// Heading-hold output before the heading scale.
  double pid_heading_raw;
  double setpoint_position_m;
  double setpoint_velocity_mps;
  /// The absolute heading as read, not wrapped.
  double heading_rad;
  double speed_scale;
  double heading_scale;
  bool saturated;
};

}  // namespace libvela::motion
