#include "diagonal_motion.hpp"

#include <cmath>

#include "angle_wrap.hpp"
#include "bemf_guard.hpp"
#include "command_guard.hpp"
#include "cycle_time.hpp"
#include "drive_switches.hpp"
#include "finite_number.hpp"
#include "motion_completion.hpp"
#include "motion_warning.hpp"
#include "planar_frame.hpp"
#include "speed_limit.hpp"
#include "speed_scale.hpp"
#include "tuning_check.hpp"
#include "velocity_filter.hpp"

namespace libvela::motion {
namespace {

constexpr const char* kMotionName = "DiagonalMotion";

// The linear limits hold for every direction, sideways included: the
// lateral axis limits play no part here.
double scaledMaxVelocity(const UnifiedMotionPidConfig& pid_config, const DiagonalMotionConfig& config) {
  return pid_config.linear.max_velocity * clampSpeedScale(config.speed_scale);
}

}  // namespace

DiagonalMotion::DiagonalMotion(const MotionContext& context, const DiagonalMotionConfig& config)
    : Motion(context),
      config(config),
      max_velocity_mps(scaledMaxVelocity(context.pid_config, config)),
      direction_cos(std::cos(config.angle_rad)),
      direction_sin(std::sin(config.angle_rad)),
      heading_pid(makePidController(context.pid_config, 1)),
      // Only the speed limit is scaled; the profile keeps the full
      // acceleration and deceleration.
      profiled_pid(context.pid_config.distance, context.pid_config.velocity_ff,
                   ProfileConstraints{max_velocity_mps, context.pid_config.linear.acceleration,
                                      context.pid_config.linear.deceleration}),
      command_guard(kMotionName, __FILE__) {
  // The copies above are all the motion ever reads of them: refused now, a
  // NaN or a harmful infinity never reaches a cycle.
  requireUsableDistanceTuning(context.pid_config, context.pid_config.linear, "linear", config.speed_scale,
                              max_velocity_mps, kMotionName);
}

DiagonalMotion::~DiagonalMotion() = default;

void DiagonalMotion::start() {
  if (started) {
    return;
  }
  startFromRest();
}

void DiagonalMotion::startFromRest() {
  if (config.has_distance_target) {
    requireBemf(drive::bemfDisabledFlag(), "DiagonalMotion with distance target");
  }
  requireFinite(config.angle_rad, kMotionName, "angle_rad");
  requireFinite(config.distance_m, kMotionName, "distance_m");
  requireFinite(config.target_heading_rad, kMotionName, "target_heading_rad");

  // Read before anything changes, so an odometry that throws here, or a
  // start pose that cannot be measured from, leaves the motion as it was.
  const odometry::OdometryPose pose = context.odometry.getPose();
  requireFiniteStartPosition(pose, kMotionName);
  requireFiniteStartHeading(static_cast<double>(pose.heading_rad), kMotionName);

  started = true;
  finished = false;
  derating.reset();
  previous_position_m = 0.0;
  filtered_velocity_mps = 0.0;
  elapsed_s = 0.0;
  telemetry.clear();
  command_guard.rearm();
  start_x_m = static_cast<double>(pose.x_m);
  start_y_m = static_cast<double>(pose.y_m);
  start_heading_rad = static_cast<double>(pose.heading_rad);
  start_frame = PlanarFrame::at(start_heading_rad);

  context.drive.resetVelocityPids();
  heading_pid->reset();
  profiled_pid.restart(config.distance_m, 0.0);
}

void DiagonalMotion::update(double dt) {
  if (!started) {
    startFromRest();
  }

  if (finished) {
    holdFinished(context.drive, dt);
    return;
  }

  if (!foundation::isUsableDt(dt)) {
    warnFromFile(__FILE__, "DiagonalMotion::update called with invalid dt={:.6f}s (must be > 0)", dt);
    return;
  }

  elapsed_s += dt;
  context.odometry.update(dt);

  // Measured in the frame of the start pose, so the direction stays fixed
  // on the floor whatever the base's heading does on the way.
  const odometry::OdometryPose pose = context.odometry.getPose();
  const FrameDisplacement moved =
      start_frame.displacementOf(static_cast<double>(pose.x_m) - start_x_m, static_cast<double>(pose.y_m) - start_y_m);
  const double heading_rad = context.odometry.getAbsoluteHeading();
  const double yaw_error_rad = wrapRemainder(config.target_heading_rad - heading_rad);
  const double position_m = direction_cos * moved.forward_m + direction_sin * moved.lateral_m;

  filtered_velocity_mps = filterVelocity(filtered_velocity_mps, position_m - previous_position_m, dt);
  previous_position_m = position_m;

  // The heading error plays no part in completion.
  const double remaining_m = config.distance_m - position_m;
  const UnifiedMotionPidConfig& pid_config = context.pid_config;
  if (config.has_distance_target && isSettledAtGoal(remaining_m, pid_config.distance_tolerance_m,
                                                    filtered_velocity_mps, kLinearSettleVelocityMps)) {
    complete(finished, context.drive, HardStopPolicy::Always, /*suppress_hard_stop=*/false, dt);
    return;
  }

  const double cross_track_m = direction_cos * moved.lateral_m - direction_sin * moved.forward_m;

  // Stepped before the profile, which may throw on bad limits.
  const double heading_rate_radps = heading_pid->calculate(yaw_error_rad, dt);

  const double raw_command_mps = profiled_pid.calculate(position_m, dt);
  const double speed_mps = clampToSpeedLimit(raw_command_mps, max_velocity_mps);

  // The direction is kept relative to the base's own axes: the command is
  // not turned by any heading change since the start.
  const drive::ChassisVelocity command{
      .vx_mps = direction_cos * speed_mps * derating.speed_scale,
      .vy_mps = direction_sin * speed_mps * derating.speed_scale,
      .wz_radps = heading_rate_radps * derating.heading_scale,
  };
  const DriveStep step = command_guard.handToDrive(context.drive, command, dt);

  telemetry.push_back(DiagonalMotionTelemetry{
      .time_s = elapsed_s,
      .dt = dt,
      .target_m = config.distance_m,
      .position_m = position_m,
      .predicted_m = profiled_pid.setpoint.position,
      .cross_track_m = cross_track_m,
      .distance_error_m = remaining_m,
      .actual_error_m = remaining_m,
      .yaw_error_rad = yaw_error_rad,
      .filtered_velocity_mps = filtered_velocity_mps,
      .cmd_vx_mps = step.command.vx_mps,
      .cmd_vy_mps = step.command.vy_mps,
      .cmd_wz_radps = step.command.wz_radps,
      .pid_primary_raw = raw_command_mps,
      .pid_cross_raw = 0.0,
      .pid_heading_raw = heading_rate_radps,
      .setpoint_position_m = profiled_pid.setpoint.position,
      .setpoint_velocity_mps = profiled_pid.setpoint.velocity,
      .heading_rad = heading_rad,
      .speed_scale = derating.speed_scale,
      .heading_scale = derating.heading_scale,
      .saturated = step.result.saturated,
  });

  derating.step(step.result.saturated, yaw_error_rad, pid_config);
}

bool DiagonalMotion::isFinished() const { return finished; }

const std::vector<DiagonalMotionTelemetry>& DiagonalMotion::getTelemetry() const { return telemetry; }

}  // namespace libvela::motion
