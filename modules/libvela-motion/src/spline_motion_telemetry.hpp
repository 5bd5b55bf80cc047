#pragma once

namespace libvela::motion {

/// One commanded cycle of a SplineMotion.
struct SplineMotionTelemetry {
  double time_s;
  double dt;
  /// Progress along the path.
  double arc_length_m;
  /// Length of the whole path.
  double arc_target_m;
  /// Signed distance from the path at the progress, positive to the left of
  /// the path's direction.
  double cross_track_m;
  double heading_rad;
  double target_heading_rad;
  double heading_error_rad;
  double filtered_velocity_mps;
  double cmd_vx_mps;
  double cmd_vy_mps;
  double cmd_wz_radps;
  double setpoint_position_m;
  double setpoint_velocity_mps;
  bool saturated;
  /// |cross_track_m| above the warning threshold.
  bool cross_track_exceeded;
};

}  // namespace libvela::motion
