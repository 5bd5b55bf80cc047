#include "turn_motion.hpp"

#include <cmath>

#include "bemf_guard.hpp"
#include "command_guard.hpp"
#include "cycle_time.hpp"
#include "drive_switches.hpp"
#include "finite_number.hpp"
#include "motion_completion.hpp"
#include "speed_limit.hpp"
#include "speed_scale.hpp"
#include "tuning_check.hpp"
#include "velocity_filter.hpp"

namespace libvela::motion {
namespace {

constexpr const char* kMotionName = "TurnMotion";

// Only the speed limit is scaled; the profile keeps the axis's full
// acceleration and deceleration.
ProfileConstraints profileConstraints(const UnifiedMotionPidConfig& pid_config, double max_angular_velocity_radps) {
  return ProfileConstraints{max_angular_velocity_radps, pid_config.angular.acceleration,
                            pid_config.angular.deceleration};
}

}  // namespace

TurnMotion::TurnMotion(const MotionContext& context, const TurnConfig& config)
    : Motion(context),
      config(config),
      max_angular_velocity_radps(clampSpeedScale(config.speed_scale) * context.pid_config.angular.max_velocity),
      profiled_pid(context.pid_config.heading, context.pid_config.velocity_ff,
                   profileConstraints(context.pid_config, max_angular_velocity_radps)),
      // The turn never logs: a refused turn rate is replaced silently.
      command_guard(kMotionName, nullptr) {
  // The copies above are all the turn ever reads of them: refused now, a
  // NaN or a harmful infinity never reaches a cycle. An infinite kS is
  // clamped with the rest of the turn rate, unless the limit is +inf too.
  requireUsableTurnTuning(context.pid_config, config.speed_scale, max_angular_velocity_radps, kMotionName);
  const bool clamped = profiledPidUse(max_angular_velocity_radps) == PidUse::ProfileCorrection;
  requireNumber(config.kS, clamped ? NumberRule::NotNaN : NumberRule::Finite, kMotionName, "", "kS");
}

void TurnMotion::start() {
  if (started) {
    return;
  }
  startFromRest();
}

void TurnMotion::startFromRest() {
  if (config.has_angle_target) {
    requireBemf(drive::bemfDisabledFlag(), "TurnMotion with angle target");
  }
  rearm(0.0, /*reset_drive_loops=*/true);
}

void TurnMotion::startWarm(double /*heading_offset_rad*/, double initial_angular_velocity) {
  if (config.has_angle_target) {
    requireBemf(drive::bemfDisabledFlag(), "TurnMotion warm-start with angle target");
  }
  // The drive's loops keep their state so that a chained motion continues
  // smoothly from the previous one.
  rearm(initial_angular_velocity, /*reset_drive_loops=*/false);
}

void TurnMotion::rearm(double initial_velocity_radps, bool reset_drive_loops) {
  requireFinite(config.target_angle_rad, kMotionName, "target_angle_rad");
  requireFinite(initial_velocity_radps, kMotionName, "initial_angular_velocity");

  // Read before anything changes, so an odometry that throws here, or a
  // start heading that cannot be counted from, leaves the motion as it was.
  const double heading_rad = context.odometry.getHeading();
  requireFiniteStartHeading(heading_rad, kMotionName);

  started = true;
  finished = false;
  turn.restart(heading_rad);
  filtered_velocity_radps = initial_velocity_radps;
  command_guard.rearm();
  if (reset_drive_loops) {
    context.drive.resetVelocityPids();
  }
  profiled_pid.restart(config.target_angle_rad, initial_velocity_radps);
}

double TurnMotion::staticFrictionRadps(double remaining_rad) const {
  if (!(config.kS > 0.0) || remaining_rad == 0.0) {
    // On the target there is nothing to push towards; with a tolerance of 0
    // the ratio below would be 0/0.
    return 0.0;
  }
  double ratio = remaining_rad / context.pid_config.angle_tolerance_rad;
  if (ratio > 1.0) {
    ratio = 1.0;
  } else if (ratio < -1.0) {
    ratio = -1.0;
  }
  return config.kS * ratio;
}

void TurnMotion::update(double dt) {
  if (!started) {
    startFromRest();
  }

  if (finished) {
    holdFinished(context.drive, dt);
    return;
  }

  if (!foundation::isUsableDt(dt)) {
    return;
  }

  context.odometry.update(dt);
  const double change_rad = turn.advance(context.odometry.getHeading());
  filtered_velocity_radps = filterVelocity(filtered_velocity_radps, change_rad, dt);
  const double remaining_rad = config.target_angle_rad - turn.accumulated_angle_rad;

  // Asked every cycle, though the turn steers by the odometry alone.
  static_cast<void>(context.drive.estimateVelocity());

  if (config.has_angle_target && isSettledAtGoal(remaining_rad, context.pid_config.angle_tolerance_rad,
                                                 filtered_velocity_radps, kAngularSettleVelocityRadps)) {
    complete(finished, context.drive, HardStopPolicy::UnlessSuppressed, suppress_hard_stop, dt);
    return;
  }

  const double turn_rate_radps = clampToSpeedLimit(
      profiled_pid.calculate(turn.accumulated_angle_rad, dt) + staticFrictionRadps(remaining_rad),
      max_angular_velocity_radps);

  command_guard.handToDrive(context.drive, drive::ChassisVelocity{0.0, 0.0, turn_rate_radps}, dt);
}

bool TurnMotion::isFinished() const { return finished; }

bool TurnMotion::hasReachedAngle() const {
  requireBemf(drive::bemfDisabledFlag(), "TurnMotion::hasReachedAngle");
  if (finished) {
    return true;
  }
  if (!started) {
    return false;
  }
  return context.pid_config.angle_tolerance_rad >= std::abs(config.target_angle_rad - turn.accumulated_angle_rad);
}

void TurnMotion::setSuppressHardStop(bool suppress) { suppress_hard_stop = suppress; }

double TurnMotion::getFilteredVelocity() const { return filtered_velocity_radps; }

}  // namespace libvela::motion
