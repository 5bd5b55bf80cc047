#pragma once

#include "accumulated_turn.hpp"
#include "command_guard.hpp"
#include "motion.hpp"
#include "profiled_pid.hpp"
#include "turn_motion_config.hpp"

namespace libvela::motion {

/// Turns the robot in place through a given angle.
///
/// The angle turned is the sum of the per-cycle heading changes, never
/// wrapped, so targets beyond ±π turn the whole way. A trapezoidal profile
/// with PID correction (the heading gains) on that angle, plus an optional
/// static-friction term, gives the turn rate, clamped to the scaled angular
/// limit. The turn finishes by itself once the angle is within tolerance and
/// the filtered turn rate has settled, unless has_angle_target is false.
///
/// The turn keeps no telemetry, does not derate on saturation and logs
/// nothing: an update with a dt that is not finite and positive is skipped
/// silently. The constructor refuses a NaN, or an infinity that would make
/// a command non-finite, among the numbers it copies (speed_scale, kS, the
/// heading gains, velocity_ff, the angular limits) with
/// std::invalid_argument naming the field. Every start refuses a NaN or
/// infinite target_angle_rad, or a start heading read as NaN or infinite,
/// and startWarm a NaN or infinite initial_angular_velocity, with
/// std::invalid_argument and leaves the motion as it was. A turn rate that
/// still comes out non-finite reaches the drive as a stop, silently.
class TurnMotion : public Motion {
 public:
  TurnMotion(const MotionContext& context, const TurnConfig& config);

  void start() override;
  /// Restarts from the current heading without resetting the drive's
  /// velocity loops, with the profile and the filter at
  /// initial_angular_velocity (rad/s). Runs in any state.
  /// heading_offset_rad is accepted and has no effect.
  void startWarm(double heading_offset_rad, double initial_angular_velocity);
  void update(double dt) override;
  bool isFinished() const override;

  /// Whether the angle turned by the last update is within tolerance of the
  /// target, turn rate ignored.
  bool hasReachedAngle() const;
  /// When true, completion does not hard-stop the drive.
  void setSuppressHardStop(bool suppress);
  /// Filtered turn rate (rad/s).
  double getFilteredVelocity() const;

 private:
  /// The start steps shared by start() and the lazy start in update().
  void startFromRest();
  /// Resets the run state, takes the current heading as the start and
  /// restarts the profile, with it and the filter at initial_velocity_radps.
  void rearm(double initial_velocity_radps, bool reset_drive_loops);
  /// The static-friction push for `remaining_rad` still to turn.
  double staticFrictionRadps(double remaining_rad) const;

  TurnConfig config;
  double max_angular_velocity_radps;
  bool finished = false;
  bool suppress_hard_stop = false;
  ProfiledPid profiled_pid;
  AccumulatedTurn turn;
  double filtered_velocity_radps = 0.0;
  CommandGuard command_guard;
};

}  // namespace libvela::motion
