#pragma once

namespace libvela::motion {

/// One commanded cycle of an ArcMotion.
struct ArcMotionTelemetry {
  double time_s;
  double dt;
  double target_angle_rad;
  /// The angle turned since the start (not the odometry heading).
  double heading_rad;
  /// Target minus the angle turned.
  double heading_error_rad;
  /// |angle turned| × radius.
  double arc_position_m;
  /// |target| × radius.
  double arc_target_m;
  double filtered_velocity_radps;
  double cmd_vx_mps;
  double cmd_vy_mps;
  /// Commanded yaw rate, after the clamp.
  double cmd_wz_radps;
  /// Profiled PID output before the clamp.
  double pid_raw;
  double setpoint_position_rad;
  double setpoint_velocity_radps;
  bool saturated;
};

}  // namespace libvela::motion
