/*
 * Drives a LinearMotion along one axis while holding a heading. Construction fixes the scaled
 * speed limit, the target-heading frame and both controllers, and checks the tuning it copies.
 * Every start, cold or warm, goes through rearm(), which checks the config and the start pose
 * before touching any state, then resets the run state and restarts the heading PID and the
 * distance profile. Each update() measures displacement from the captured start position in the
 * target-heading frame and filters the velocity. It then tests for settling and hands a speed and
 * turn-rate command to the drive through the command guard, recording telemetry and stepping the
 * derating afterwards.
 */
#include "linear_motion.hpp"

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
#include "telemetry_trim.hpp"
#include "tuning_check.hpp"
#include "velocity_filter.hpp"

namespace libvela::motion {
namespace {

constexpr const char* kMotionName = "LinearMotion";

// Lateral picks the lateral limits; Forward, or any other value, picks the linear ones.
const AxisConstraints& chosenAxis(const UnifiedMotionPidConfig& pid_config, LinearAxis axis) {
  return axis == LinearAxis::Lateral ? pid_config.lateral : pid_config.linear;
}

// Example: speed_scale 0.5 with an axis max_velocity of 2.0 m/s gives 1.0 m/s; a speed_scale of 0
// or below gives 0.01 of the limit.
double scaledMaxVelocity(const UnifiedMotionPidConfig& pid_config, const LinearMotionConfig& config) {
  return clampSpeedScale(config.speed_scale) * chosenAxis(pid_config, config.axis).max_velocity;
}

// Only the speed limit is scaled; the profile keeps the axis's full
// acceleration and deceleration.
ProfileConstraints profileConstraints(const UnifiedMotionPidConfig& pid_config, const LinearMotionConfig& config,
                                      double max_velocity_mps) {
  const AxisConstraints& axis = chosenAxis(pid_config, config.axis);
  return ProfileConstraints{max_velocity_mps, axis.acceleration, axis.deceleration};
}

}  // namespace

// max_velocity_mps is declared before profiled_pid, so it is already set when profileConstraints
// reads it here; selector 1 builds the heading PID from pid_config.heading.
LinearMotion::LinearMotion(const MotionContext& context, const LinearMotionConfig& config)
    : Motion(context),
      config(config),
      max_velocity_mps(scaledMaxVelocity(context.pid_config, config)),
      target_frame(PlanarFrame::at(config.target_heading_rad)),
      heading_pid(makePidController(context.pid_config, 1)),
      profiled_pid(context.pid_config.distance, context.pid_config.velocity_ff,
                   profileConstraints(context.pid_config, config, max_velocity_mps)),
      command_guard(kMotionName, __FILE__) {
  // The copies above are all the motion ever reads of them: refused now, a
  // NaN or a harmful infinity never reaches a cycle.
  requireUsableDistanceTuning(context.pid_config, chosenAxis(context.pid_config, config.axis),
                              config.axis == LinearAxis::Lateral ? "lateral" : "linear", config.speed_scale,
                              max_velocity_mps, kMotionName);
}

LinearMotion::~LinearMotion() = default;

void LinearMotion::start() {
  // A second start() is ignored; only startWarm() re-arms a motion that is running or finished.
  if (started) {
    return;
  }
  startFromRest();
}

void LinearMotion::startFromRest() {
  // Only a motion with a distance target goes through requireBemf; speed mode starts without that
  // check.
  if (config.has_distance_target) {
    requireBemf(drive::bemfDisabledFlag(), "LinearMotion with distance target");
  }
  rearm(0.0, /*reset_drive_loops=*/true);
}

void LinearMotion::startWarm(double /*position_offset_m*/, double initial_velocity_mps) {
  if (config.has_distance_target) {
    requireBemf(drive::bemfDisabledFlag(), "LinearMotion warm-start with distance target");
  }
  // The drive's loops keep their state so that a chained motion continues
  // smoothly from the previous one.
  rearm(initial_velocity_mps, /*reset_drive_loops=*/false);
}

void LinearMotion::rearm(double initial_velocity_mps, bool reset_drive_loops) {
  // The constructor's tuning check does not cover these fields, so each start checks them before
  // any assignment below.
  requireFinite(config.distance_m, kMotionName, "distance_m");
  requireFinite(config.target_heading_rad, kMotionName, "target_heading_rad");
  requireFinite(initial_velocity_mps, kMotionName, "initial_velocity_mps");

  // Read before anything changes, so an odometry that throws here, or a
  // start position that cannot be measured from, leaves the motion as it was.
  const odometry::OdometryPose pose = context.odometry.getPose();
  requireFiniteStartPosition(pose, kMotionName);

  started = true;
  finished = false;
  derating.reset();
  // Progress restarts at 0 because it is measured from the start position captured below; the
  // filter is seeded with the start velocity so the first cycle is not read as a jump.
  previous_position_m = 0.0;
  filtered_velocity_mps = initial_velocity_mps;
  elapsed_s = 0.0;
  telemetry.clear();
  command_guard.rearm();
  start_x_m = static_cast<double>(pose.x_m);
  start_y_m = static_cast<double>(pose.y_m);

  // A warm start keeps the drive's velocity loops, but the motion's own heading PID and profile
  // are restarted on every start.
  if (reset_drive_loops) {
    context.drive.resetVelocityPids();
  }
  heading_pid->reset();
  // The profile runs from 0 to distance_m, beginning at initial_velocity_mps; a negative distance
  // is profiled backwards.
  profiled_pid.restart(config.distance_m, initial_velocity_mps);
}

// Example: target heading π/2 and a world move of (0, 1) give forward 1 and lateral 0; on the
// Lateral axis position is the lateral part and cross-track the forward part.
LinearMotion::BodyDisplacement LinearMotion::measureDisplacement() const {
  const odometry::OdometryPose pose = context.odometry.getPose();
  const double dx = static_cast<double>(pose.x_m) - start_x_m;
  const double dy = static_cast<double>(pose.y_m) - start_y_m;
  // Seen from the target heading, not from the heading at start, so a robot
  // that has drifted off heading still measures along the intended line.
  const FrameDisplacement moved = target_frame.displacementOf(dx, dy);
  if (config.axis == LinearAxis::Lateral) {
    return BodyDisplacement{moved.lateral_m, moved.forward_m};
  }
  return BodyDisplacement{moved.forward_m, moved.lateral_m};
}

void LinearMotion::update(double dt) {
  // The first update starts from rest if start() was never called; a throw from that start escapes
  // update().
  if (!started) {
    startFromRest();
  }

  if (finished) {
    holdFinished(context.drive, dt);
    return;
  }

  // A bad dt is dropped before elapsed time, odometry or any controller changes, and nothing is
  // sent to the drive for that cycle.
  if (!foundation::isUsableDt(dt)) {
    warnFromFile(__FILE__, "LinearMotion::update called with invalid dt={:.6f}s (must be > 0)", dt);
    return;
  }

  elapsed_s += dt;
  context.odometry.update(dt);

  const BodyDisplacement displacement = measureDisplacement();
  const double position_m = displacement.position_m;
  const double heading_rad = context.odometry.getHeading();
  // The error is wrapped so the heading PID turns the short way round.
  const double yaw_error_rad = wrapRemainder(config.target_heading_rad - heading_rad);

  // Velocity comes from the change in measured position over dt, not from the profile's setpoint.
  filtered_velocity_mps = filterVelocity(filtered_velocity_mps, position_m - previous_position_m, dt);
  previous_position_m = position_m;

  // Without a distance target this test never runs, so the motion never finishes by itself.
  const double remaining_m = config.distance_m - position_m;
  const UnifiedMotionPidConfig& pid_config = context.pid_config;
  if (config.has_distance_target && isSettledAtGoal(remaining_m, pid_config.distance_tolerance_m,
                                                    filtered_velocity_mps, kLinearSettleVelocityMps)) {
    complete(finished, context.drive, HardStopPolicy::UnlessSuppressed, suppress_hard_stop, dt);
    return;
  }

  // While overridden the heading PID is left alone, so it resumes from its
  // own state once the override is cleared.
  const double heading_rate_radps = omega_override ? *omega_override : heading_pid->calculate(yaw_error_rad, dt);

  // The clamp and the derating scale come after the profile, so derating only slows the command: a
  // raw 1.5 m/s with a 1.0 m/s limit and scale 0.8 gives 0.8 m/s.
  const double raw_command_mps = profiled_pid.calculate(position_m, dt);
  const double speed_mps = clampToSpeedLimit(raw_command_mps, max_velocity_mps) * derating.speed_scale;

  // The caller's turn rate is used as given; only the heading hold derates.
  const double turn_rate_radps = omega_override ? heading_rate_radps : heading_rate_radps * derating.heading_scale;

  // A Lateral motion commands vy with zero vx; Forward commands vx with zero vy.
  const drive::ChassisVelocity command = config.axis == LinearAxis::Lateral
                                             ? drive::ChassisVelocity{0.0, speed_mps, turn_rate_radps}
                                             : drive::ChassisVelocity{speed_mps, 0.0, turn_rate_radps};
  // Telemetry records step.command, the command as the guard handed it on, rather than the one
  // built above.
  const DriveStep step = command_guard.handToDrive(context.drive, command, dt);

  trimTelemetry(telemetry);
  telemetry.push_back(LinearMotionTelemetry{
      .time_s = elapsed_s,
      .dt = dt,
      .target_m = config.distance_m,
      .position_m = position_m,
      .predicted_m = profiled_pid.setpoint.position,
      .cross_track_m = displacement.cross_track_m,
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

  // Derating steps after the command, so a saturated cycle lowers the scales used from the next
  // cycle on.
  derating.step(step.result.saturated, yaw_error_rad, pid_config);
}

bool LinearMotion::isFinished() const { return finished; }

// Unlike isFinished, this ignores velocity: 0.05 m short with a 0.05 m tolerance counts as reached
// even while still moving; before any start it is false.
bool LinearMotion::hasReachedDistance() const {
  requireBemf(drive::bemfDisabledFlag(), "LinearMotion::hasReachedDistance");
  if (finished) {
    return true;
  }
  if (!started) {
    return false;
  }
  const double position_m = measureDisplacement().position_m;
  return context.pid_config.distance_tolerance_m >= std::abs(config.distance_m - position_m);
}

void LinearMotion::setSuppressHardStop(bool suppress) { suppress_hard_stop = suppress; }

double LinearMotion::getFilteredVelocity() const { return filtered_velocity_mps; }

void LinearMotion::setOmegaOverride(double omega) {
  // The override goes to the drive unchecked and unscaled on every cycle.
  requireFinite(omega, kMotionName, "omega");
  omega_override = omega;
}

// Clearing leaves the heading PID as it was, so it resumes from its own state.
void LinearMotion::clearOmegaOverride() { omega_override.reset(); }

const std::vector<LinearMotionTelemetry>& LinearMotion::getTelemetry() const { return telemetry; }

}  // namespace libvela::motion
