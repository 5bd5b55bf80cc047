#include "arc_motion.hpp"

#include <algorithm>
#include <cmath>

#include "angle_wrap.hpp"
#include "command_guard.hpp"
#include "cycle_time.hpp"
#include "finite_number.hpp"
#include "motion_completion.hpp"
#include "speed_limit.hpp"
#include "speed_scale.hpp"
#include "tuning_check.hpp"
#include "velocity_filter.hpp"

namespace libvela::motion {
namespace {

constexpr const char* kMotionName = "ArcMotion";

// Radii up to this count as none: the robot turns in place.
constexpr double kMinArcRadiusM = 1e-6;

// On a circle of radius r the linear limits become yaw-rate limits of
// 1/r times theirs; the tighter of those and the angular limits applies.
// Only the speed limit is scaled.
ProfileConstraints arcConstraints(const UnifiedMotionPidConfig& pid_config, const ArcMotionConfig& config) {
  const AxisConstraints& linear = pid_config.linear;
  const AxisConstraints& angular = pid_config.angular;
  double max_velocity_radps = angular.max_velocity;
  double acceleration = angular.acceleration;
  double deceleration = angular.deceleration;
  if (config.radius_m > kMinArcRadiusM) {
    const double radius_m = config.radius_m;
    max_velocity_radps = linear.max_velocity / radius_m;
    acceleration = std::min(linear.acceleration / radius_m, angular.acceleration);
    deceleration = std::min(linear.deceleration / radius_m, angular.deceleration);
  }
  return ProfileConstraints{std::min(max_velocity_radps, angular.max_velocity) * clampSpeedScale(config.speed_scale),
                            acceleration, deceleration};
}

}  // namespace

ArcMotion::ArcMotion(const MotionContext& context, const ArcMotionConfig& config)
    : Motion(context),
      config(config),
      profiled_pid(context.pid_config.heading, context.pid_config.velocity_ff,
                   arcConstraints(context.pid_config, config)),
      max_angular_velocity_radps(profiled_pid.constraints.max_velocity),
      // The arc never logs: a refused command is replaced silently.
      command_guard(kMotionName, nullptr) {
  // The copies above are all the arc ever reads of them: refused now, a NaN
  // or a harmful infinity never reaches a cycle. The linear limits count
  // only on a radius.
  requireUsableTurnTuning(context.pid_config, config.speed_scale, max_angular_velocity_radps, kMotionName);
  if (config.radius_m > kMinArcRadiusM) {
    requireUsableAxis(context.pid_config.linear, kMotionName, "linear");
  }
}

void ArcMotion::start() {
  if (started) {
    return;
  }
  rearm(0.0, /*reset_drive_loops=*/true);
}

void ArcMotion::startWarm(double /*heading_offset_rad*/, double initial_angular_velocity) {
  // The drive's loops keep their state so that a chained motion continues
  // smoothly from the previous one.
  rearm(initial_angular_velocity, /*reset_drive_loops=*/false);
}

void ArcMotion::rearm(double initial_velocity_radps, bool reset_drive_loops) {
  requireFinite(config.arc_angle_rad, kMotionName, "arc_angle_rad");
  requireFinite(config.radius_m, kMotionName, "radius_m");
  requireFinite(initial_velocity_radps, kMotionName, "initial_angular_velocity");

  // Read before anything changes, so an odometry that throws here, or a
  // start heading that cannot be counted from, leaves the motion as it was.
  const double heading_rad = context.odometry.getAbsoluteHeading();
  requireFiniteStartHeading(heading_rad, kMotionName);

  started = true;
  finished = false;
  turn.restart(heading_rad);
  filtered_velocity_radps = initial_velocity_radps;
  elapsed_s = 0.0;
  telemetry.clear();
  command_guard.rearm();
  if (reset_drive_loops) {
    context.drive.resetVelocityPids();
  }
  profiled_pid.restart(config.arc_angle_rad, initial_velocity_radps);
}

void ArcMotion::update(double dt) {
  if (!started) {
    rearm(0.0, /*reset_drive_loops=*/true);
  }

  if (finished) {
    holdFinished(context.drive, dt);
    return;
  }

  if (!foundation::isUsableDt(dt)) {
    return;
  }

  elapsed_s += dt;
  context.odometry.update(dt);
  const double heading_rad = context.odometry.getAbsoluteHeading();

  // The filter sees the heading change wrapped by the remainder, as the
  // heading errors are; the angle turned sums the changes the short way round.
  const double heading_change_rad = wrapRemainder(heading_rad - turn.previous_heading_rad);
  turn.advance(heading_rad);
  const double turned_rad = turn.accumulated_angle_rad;
  const double remaining_rad = config.arc_angle_rad - turned_rad;
  filtered_velocity_radps = filterVelocity(filtered_velocity_radps, heading_change_rad, dt);

  if (isSettledAtGoal(remaining_rad, context.pid_config.angle_tolerance_rad, filtered_velocity_radps,
                      kAngularSettleVelocityRadps)) {
    complete(finished, context.drive, HardStopPolicy::UnlessSuppressed, suppress_hard_stop, dt);
    return;
  }

  const double raw_command_radps = profiled_pid.calculate(turned_rad, dt);
  const double yaw_rate_radps = clampToSpeedLimit(raw_command_radps, max_angular_velocity_radps);

  // The side the robot moves to follows the target's direction, not ω's, so
  // a correction against the turn does not swap it.
  const double speed_mps = std::abs(yaw_rate_radps) * config.radius_m;
  const double side_sign = config.arc_angle_rad >= 0.0 ? 1.0 : -1.0;
  const drive::ChassisVelocity command = config.lateral
                                             ? drive::ChassisVelocity{0.0, side_sign * speed_mps, yaw_rate_radps}
                                             : drive::ChassisVelocity{speed_mps, 0.0, yaw_rate_radps};
  const DriveStep step = command_guard.handToDrive(context.drive, command, dt);

  telemetry.push_back(ArcMotionTelemetry{
      .time_s = elapsed_s,
      .dt = dt,
      .target_angle_rad = config.arc_angle_rad,
      .heading_rad = turned_rad,
      .heading_error_rad = remaining_rad,
      .arc_position_m = std::abs(turned_rad) * config.radius_m,
      .arc_target_m = std::abs(config.arc_angle_rad) * config.radius_m,
      .filtered_velocity_radps = filtered_velocity_radps,
      .cmd_vx_mps = step.command.vx_mps,
      .cmd_vy_mps = step.command.vy_mps,
      .cmd_wz_radps = step.command.wz_radps,
      .pid_raw = raw_command_radps,
      .setpoint_position_rad = profiled_pid.setpoint.position,
      .setpoint_velocity_radps = profiled_pid.setpoint.velocity,
      .saturated = step.result.saturated,
  });
}

bool ArcMotion::isFinished() const { return finished; }

bool ArcMotion::hasReachedAngle() const {
  if (finished) {
    return true;
  }
  if (!started) {
    return false;
  }
  const double turned_rad = turn.angleAt(context.odometry.getAbsoluteHeading());
  return context.pid_config.angle_tolerance_rad >= std::abs(config.arc_angle_rad - turned_rad);
}

void ArcMotion::setSuppressHardStop(bool suppress) { suppress_hard_stop = suppress; }

double ArcMotion::getFilteredVelocity() const { return filtered_velocity_radps; }

const std::vector<ArcMotionTelemetry>& ArcMotion::getTelemetry() const { return telemetry; }

}  // namespace libvela::motion
