#include "directional_line_follow_motion.hpp"

#include <cmath>
#include <utility>

#include "angle_wrap.hpp"
#include "command_guard.hpp"
#include "cycle_time.hpp"
#include "finite_number.hpp"
#include "motion_completion.hpp"
#include "motion_warning.hpp"
#include "telemetry_trim.hpp"
#include "tuning_check.hpp"

namespace libvela::motion {
namespace {

constexpr const char* kMotionName = "DirectionalLineFollowMotion";

// Both loops of the line follower share these limits; only the gains vary.
// The integral grows on every step and is clamped to ±1, the derivative is
// unfiltered, the output is clamped to ±10.
foundation::PidConfig lineFollowPidConfig(double kp, double ki, double kd) {
  return foundation::PidConfig{.kp = kp,
                               .ki = ki,
                               .kd = kd,
                               .integral_limit = 1.0,
                               .integral_deadband = -1.0,
                               .derivative_alpha = 1.0,
                               .output_min = -10.0,
                               .output_max = 10.0};
}

// Nothing here is clamped after it: every number that scales a command must
// be finite, or the command would not be.
void requireUsableSpeeds(const DirectionalLineFollowMotionConfig& config, const UnifiedMotionPidConfig& tuning) {
  requireFinite(config.heading_speed, kMotionName, "heading_speed");
  requireFinite(config.strafe_speed, kMotionName, "strafe_speed");
  requireFinite(config.correction_sign, kMotionName, "correction_sign");
  requireNumber(tuning.linear.max_velocity, NumberRule::Finite, kMotionName, "linear", "max_velocity");
  requireNumber(tuning.lateral.max_velocity, NumberRule::Finite, kMotionName, "lateral", "max_velocity");
}

}  // namespace

DirectionalLineFollowMotion::DirectionalLineFollowMotion(const MotionContext& context,
                                                         const DirectionalLineFollowMotionConfig& config)
    : Motion(context), config(config), command_guard(kMotionName, __FILE__) {}

DirectionalLineFollowMotion::~DirectionalLineFollowMotion() = default;

void DirectionalLineFollowMotion::start() {
  if (started) {
    return;
  }
  if (config.has_distance_target) {
    requireFinite(config.distance_m, kMotionName, "distance_m");
  }

  // What can throw (the checks, the odometry, the allocations) comes before
  // anything is committed: a start that fails leaves the motion not
  // started, never started without its controllers.
  const UnifiedMotionPidConfig& pid_config = context.pid_config;
  // A mode outside the enumeration acts as Angular: its hold PID is made but
  // never runs, so its gains and the start heading are not judged.
  const bool makes_hold_pid = config.correction_mode != LineFollowCorrectionMode::Angular && config.heading_hold;
  const bool holds_heading = makes_hold_pid && (config.correction_mode == LineFollowCorrectionMode::Lateral ||
                                                config.correction_mode == LineFollowCorrectionMode::Forward);
  requireUsableSpeeds(config, pid_config);
  const foundation::PidConfig line_gains = lineFollowPidConfig(config.kp, config.ki, config.kd);
  requireUsablePid(line_gains, PidUse::Command, kMotionName, "");
  const foundation::PidConfig heading_gains =
      lineFollowPidConfig(pid_config.heading.kp, pid_config.heading.ki, pid_config.heading.kd);
  if (holds_heading) {
    requireUsablePid(heading_gains, PidUse::Command, kMotionName, "heading");
  }

  const odometry::OdometryPose pose = context.odometry.getPose();
  if (config.has_distance_target) {
    requireFiniteStartPosition(pose, kMotionName);
  }
  if (holds_heading) {
    requireFiniteStartHeading(static_cast<double>(pose.heading_rad), kMotionName);
  }
  std::unique_ptr<PidController> next_line_pid = makePidController(line_gains);
  std::unique_ptr<PidController> next_heading_hold_pid;
  if (makes_hold_pid) {
    next_heading_hold_pid = makePidController(heading_gains);
  }

  started = true;
  finished = false;
  elapsed_s = 0.0;
  telemetry.clear();
  command_guard.rearm();

  // Limits are fixed here, not at construction, so a tuning record filled in
  // between the two still counts.
  linear_max_mps = pid_config.linear.max_velocity;
  lateral_max_mps = pid_config.lateral.max_velocity;
  base_vx_mps = linear_max_mps * config.heading_speed;
  base_vy_mps = lateral_max_mps * config.strafe_speed;

  // An error measured before the start belongs to no cycle of this motion.
  sensor_error = 0.0;

  start_x_m = static_cast<double>(pose.x_m);
  start_y_m = static_cast<double>(pose.y_m);
  start_heading_rad = static_cast<double>(pose.heading_rad);

  context.drive.resetVelocityPids();

  line_pid = std::move(next_line_pid);
  heading_hold_pid = std::move(next_heading_hold_pid);
}

void DirectionalLineFollowMotion::update(double dt) {
  if (!started) {
    start();
  }

  if (finished) {
    holdFinished(context.drive, dt);
    return;
  }

  if (!foundation::isUsableDt(dt)) {
    warnFromFile(__FILE__, "DirectionalLineFollowMotion::update called with invalid dt={:.6f}s (must be > 0)", dt);
    return;
  }

  elapsed_s += dt;
  context.odometry.update(dt);
  const odometry::OdometryPose pose = context.odometry.getPose();
  // Displacement, not path length: a path back to the start measures ~0.
  const double straight_distance_m =
      std::hypot(static_cast<double>(pose.x_m) - start_x_m, static_cast<double>(pose.y_m) - start_y_m);

  if (config.has_distance_target && straight_distance_m >= config.distance_m) {
    completeAt(straight_distance_m, dt);
    return;
  }

  const double correction = line_pid->calculate(sensor_error, dt) * config.correction_sign;

  double vx_mps = base_vx_mps;
  double vy_mps = base_vy_mps;
  double wz_radps = 0.0;
  double heading_error_rad = 0.0;
  bool translates = true;
  switch (config.correction_mode) {
    case LineFollowCorrectionMode::Forward: vx_mps = base_vx_mps + correction * linear_max_mps; break;
    case LineFollowCorrectionMode::Lateral: vy_mps = base_vy_mps + correction * lateral_max_mps; break;
    default:
      // Angular, and any value outside the enumeration: the correction is
      // the yaw rate itself, and no heading hold may fight it.
      wz_radps = correction;
      translates = false;
      break;
  }
  // Without the hold a translation mode commands no rotation at all.
  if (translates && config.heading_hold) {
    heading_error_rad = wrapRemainder(start_heading_rad - context.odometry.getHeading());
    wz_radps = heading_hold_pid->calculate(heading_error_rad, dt);
  }

  // The saturation report is not read: this motion does not derate.
  const drive::ChassisVelocity command =
      command_guard.handToDrive(context.drive, drive::ChassisVelocity{vx_mps, vy_mps, wz_radps}, dt).command;

  trimTelemetry(telemetry);
  telemetry.push_back(DirectionalLineFollowMotionTelemetry{
      .time_s = elapsed_s,
      .dt = dt,
      .error = sensor_error,
      .correction = correction,
      .heading_error_rad = heading_error_rad,
      .heading_speed_mps = base_vx_mps,
      .strafe_speed_mps = base_vy_mps,
      .cmd_vx_mps = command.vx_mps,
      .cmd_vy_mps = command.vy_mps,
      .cmd_wz_radps = command.wz_radps,
      .straight_distance_m = straight_distance_m,
      .finished = false,
  });
}

void DirectionalLineFollowMotion::completeAt(double straight_distance_m, double dt) {
  // No hard stop: the zero command lets the drive's loops bring the robot
  // to rest.
  complete(finished, context.drive, HardStopPolicy::Never, /*suppress_hard_stop=*/false, dt);
  // Appended untrimmed, so a long run may end with one record over the bound.
  telemetry.push_back(DirectionalLineFollowMotionTelemetry{
      .time_s = elapsed_s,
      .dt = dt,
      .error = sensor_error,
      .correction = 0.0,
      .heading_error_rad = 0.0,
      .heading_speed_mps = base_vx_mps,
      .strafe_speed_mps = base_vy_mps,
      .cmd_vx_mps = 0.0,
      .cmd_vy_mps = 0.0,
      .cmd_wz_radps = 0.0,
      .straight_distance_m = straight_distance_m,
      .finished = true,
  });
}

bool DirectionalLineFollowMotion::isFinished() const { return finished; }

void DirectionalLineFollowMotion::setSensorError(double error) { sensor_error = error; }

const std::vector<DirectionalLineFollowMotionTelemetry>& DirectionalLineFollowMotion::getTelemetry() const {
  return telemetry;
}

}  // namespace libvela::motion
