#pragma once

#include <vector>

#include "accumulated_turn.hpp"
#include "arc_motion_config.hpp"
#include "arc_motion_telemetry.hpp"
#include "command_guard.hpp"
#include "motion.hpp"
#include "profiled_pid.hpp"

namespace libvela::motion {

/// Drives the base along a circular arc: turns through arc_angle_rad while
/// moving at the linear speed that a circle of radius_m needs, forward or
/// sideways.
///
/// The yaw rate is the controlled quantity: a trapezoidal profile with PID
/// correction (the heading gains) on the angle turned gives ω, clamped to a
/// limit derived from the radius and the linear and angular axes, and the
/// linear speed follows as |ω| × radius_m. The angle turned is the sum of the
/// per-cycle heading changes, never wrapped, so arcs of π or more finish
/// too. The motion finishes once that angle is within tolerance and the
/// filtered yaw rate has settled.
///
/// It has no BEMF guard, no derating and logs nothing: an update with a dt
/// that is not finite and positive is skipped silently. The constructor
/// refuses a NaN, or an infinity that would make a command non-finite, among
/// the numbers it copies (speed_scale, the heading gains, velocity_ff, the
/// angular limits and, on a radius, the linear ones) with
/// std::invalid_argument naming the field. Every start refuses a NaN or
/// infinite arc_angle_rad or radius_m, or a start heading read as NaN or
/// infinite, and startWarm a NaN or infinite initial_angular_velocity, with
/// std::invalid_argument and leaves the motion as it was. A command that
/// still comes out non-finite reaches the drive as a stop, silently. The
/// telemetry keeps every record since the last start.
class ArcMotion : public Motion {
 public:
  ArcMotion(const MotionContext& context, const ArcMotionConfig& config);

  void start() override;
  /// Restarts from the current heading without resetting the drive's
  /// velocity loops, with the profile and the filter at
  /// initial_angular_velocity (rad/s). Runs in any state.
  /// heading_offset_rad is accepted and has no effect.
  void startWarm(double heading_offset_rad, double initial_angular_velocity);
  void update(double dt) override;
  bool isFinished() const override;

  /// Whether the angle turned, read afresh from the odometry, is within
  /// tolerance of the target, yaw rate ignored.
  bool hasReachedAngle() const;
  /// When true, completion does not hard-stop the drive.
  void setSuppressHardStop(bool suppress);
  /// Filtered yaw rate (rad/s).
  double getFilteredVelocity() const;
  const std::vector<ArcMotionTelemetry>& getTelemetry() const;

 private:
  /// Resets the run state, takes the current heading as the start and
  /// restarts the profile, with it and the filter at initial_velocity_radps.
  void rearm(double initial_velocity_radps, bool reset_drive_loops);

  ArcMotionConfig config;
  ProfiledPid profiled_pid;
  /// The profile's speed limit, which also bounds the commanded yaw rate.
  double max_angular_velocity_radps;
  bool finished = false;
  bool suppress_hard_stop = false;
  AccumulatedTurn turn;
  double filtered_velocity_radps = 0.0;
  double elapsed_s = 0.0;
  std::vector<ArcMotionTelemetry> telemetry;
  CommandGuard command_guard;
};

}  // namespace libvela::motion
