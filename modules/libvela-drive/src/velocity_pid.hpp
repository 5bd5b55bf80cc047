#pragma once

namespace libvela::drive {

/// One axis of the drive's velocity loop: feed-forward (static, velocity,
/// acceleration) plus PID on the velocity error, with a filtered derivative
/// of the measurement and back-calculation anti-windup.
///
/// The gains are plain fields; reset() clears only the state fields. A
/// default VelocityPid passes the setpoint straight through (kV = 1).
struct VelocityPid {
  double kp = 0.0;
  double ki = 0.0;
  double kd = 0.0;
  double kS = 0.0;
  double kV = 1.0;
  double kA = 0.0;
  double integral = 0.0;
  double prev_measurement = 0.0;
  double filtered_derivative = 0.0;
  double derivative_alpha = 0.0;
  double anti_windup_gain = 0.0;

  /// One loop step; the command is clamped to ±|limit|. When `saturated` is
  /// given it reports whether the clamp acted. A dt that is not finite and
  /// positive gives no derivative and no integration.
  double calculate(double setpoint, double acceleration, double measurement, double dt, double limit,
                   bool* saturated = nullptr);

  /// Clears integral, prev_measurement and filtered_derivative.
  void reset();
};

}  // namespace libvela::drive
