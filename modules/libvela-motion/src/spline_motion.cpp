#include "spline_motion.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>

#include "angle_wrap.hpp"
#include "command_guard.hpp"
#include "cycle_time.hpp"
#include "finite_number.hpp"
#include "motion_completion.hpp"
#include "motion_warning.hpp"
#include "speed_limit.hpp"
#include "speed_scale.hpp"
#include "tuning_check.hpp"
#include "velocity_filter.hpp"

namespace libvela::motion {
namespace {

constexpr const char* kMotionName = "SplineMotion";

constexpr int kSamplesPerSegment = 200;
// The profile counts as settled at the path's end below this speed ...
constexpr double kSettledProfileVelocityMps = 0.01;
// ... and finishes the motion after this many such cycles in a row, even
// when the robot has not arrived.
constexpr int kSettledProfileCycles = 30;
constexpr double kCrossTrackWarningM = 0.15;
constexpr double kMinTangentNorm = 1e-12;

void requireFiniteConfig(const SplineMotionConfig& config) {
  for (const auto& [x_m, y_m] : config.waypoints_m) {
    requireFinite(x_m, kMotionName, "waypoints_m");
    requireFinite(y_m, kMotionName, "waypoints_m");
  }
  for (const double heading_rad : config.headings_rad) {
    requireFinite(heading_rad, kMotionName, "headings_rad");
  }
  if (config.final_heading_rad) {
    requireFinite(*config.final_heading_rad, kMotionName, "final_heading_rad");
  }
}

Vec2 toVec2(const std::pair<double, double>& point) { return Vec2{point.first, point.second}; }

}  // namespace

struct SplineMotion::Plan {
  std::unique_ptr<CatmullRomSpline> spline;
  std::vector<double> heading_arc_lengths_m;
  std::vector<double> heading_values_rad;
  bool has_heading_table = false;
};

SplineMotion::SplineMotion(const MotionContext& context, SplineMotionConfig config)
    : Motion(context),
      config(std::move(config)),
      max_velocity_mps(clampSpeedScale(this->config.speed_scale) * context.pid_config.linear.max_velocity),
      // Only the speed limit is scaled; the profile keeps the full
      // acceleration and deceleration.
      profiled_pid(context.pid_config.distance, context.pid_config.velocity_ff,
                   ProfileConstraints{max_velocity_mps, context.pid_config.linear.acceleration,
                                      context.pid_config.linear.deceleration}),
      heading_pid(makePidController(context.pid_config, 1)),
      command_guard(kMotionName, __FILE__) {
  // The copies above are all the motion ever reads of them: refused now, a
  // NaN or a harmful infinity never reaches a cycle.
  requireUsableDistanceTuning(context.pid_config, context.pid_config.linear, "linear", this->config.speed_scale,
                              max_velocity_mps, kMotionName);
}

SplineMotion::~SplineMotion() = default;

SplineMotion::Plan SplineMotion::plan() const {
  requireFiniteConfig(config);
  const std::size_t waypoint_count = config.waypoints_m.size();
  if (!config.headings_rad.empty() && config.headings_rad.size() != waypoint_count) {
    throw std::invalid_argument("SplineMotion: headings_rad must hold one heading per waypoint (got " +
                                std::to_string(config.headings_rad.size()) + " for " +
                                std::to_string(waypoint_count) + " waypoints)");
  }

  // The waypoints are given in the start frame, whose origin is the start
  // position.
  std::vector<Vec2> points;
  points.reserve(waypoint_count + 1);
  points.push_back(Vec2{0.0, 0.0});
  std::transform(config.waypoints_m.begin(), config.waypoints_m.end(), std::back_inserter(points), toVec2);

  Plan result;
  result.spline = std::make_unique<CatmullRomSpline>(std::move(points), kSamplesPerSegment);
  const double length_m = result.spline->totalLength();
  // Finite waypoints far enough out overflow the squared chords: the path
  // has no length to profile, and every command would be NaN.
  if (!std::isfinite(length_m)) {
    throw std::invalid_argument("SplineMotion: waypoints_m must give a path of finite length");
  }

  if (!config.headings_rad.empty()) {
    // Keys 0, then the arc length of each waypoint, found from the previous
    // one; the last key is the path's end.
    result.has_heading_table = true;
    result.heading_values_rad.reserve(waypoint_count + 1);
    result.heading_values_rad.push_back(0.0);
    result.heading_values_rad.insert(result.heading_values_rad.end(), config.headings_rad.begin(),
                                     config.headings_rad.end());
    result.heading_arc_lengths_m.assign(result.heading_values_rad.size(), 0.0);
    for (std::size_t i = 1; i <= waypoint_count; ++i) {
      result.heading_arc_lengths_m[i] =
          result.spline->project(toVec2(config.waypoints_m[i - 1]), result.heading_arc_lengths_m[i - 1]);
    }
    result.heading_arc_lengths_m.back() = length_m;
  } else if (config.final_heading_rad) {
    result.has_heading_table = true;
    result.heading_values_rad = {0.0, *config.final_heading_rad};
    result.heading_arc_lengths_m = {0.0, length_m};
  }
  return result;
}

void SplineMotion::start() {
  if (started) {
    return;
  }
  // Everything that can fail comes first, so a failed start leaves the
  // motion not started and without a path.
  Plan next = plan();
  const odometry::OdometryPose pose = context.odometry.getPose();
  requireFiniteStartPosition(pose, kMotionName);
  const double heading_rad = context.odometry.getAbsoluteHeading();
  requireFiniteStartHeading(heading_rad, kMotionName);

  started = true;
  finished = false;
  derating.reset();
  cross_track_warned = false;
  settle_count = 0;
  arc_length_m = 0.0;
  previous_arc_length_m = 0.0;
  filtered_velocity_mps = 0.0;
  elapsed_s = 0.0;
  telemetry.clear();
  command_guard.rearm();
  spline = std::move(next.spline);
  start_x_m = static_cast<double>(pose.x_m);
  start_y_m = static_cast<double>(pose.y_m);
  start_heading_rad = heading_rad;
  last_finite_heading_rad = heading_rad;
  start_frame = PlanarFrame::at(start_heading_rad);
  heading_arc_lengths_m = std::move(next.heading_arc_lengths_m);
  heading_values_rad = std::move(next.heading_values_rad);
  has_heading_table = next.has_heading_table;

  context.drive.resetVelocityPids();
  heading_pid->reset();
  profiled_pid.restart(spline->totalLength(), 0.0);
}

Vec2 SplineMotion::positionInStartFrame() const {
  const odometry::OdometryPose pose = context.odometry.getPose();
  const double dx = static_cast<double>(pose.x_m) - start_x_m;
  const double dy = static_cast<double>(pose.y_m) - start_y_m;
  const FrameDisplacement moved = start_frame.displacementOf(dx, dy);
  return Vec2{moved.forward_m, moved.lateral_m};
}

Vec2 SplineMotion::unitTangentAt(double s_m) const {
  const SplineParameter at = spline->parameterAt(s_m);
  const Vec2 d = spline->derivative(at.segment, at.u);
  const double length = norm(d);
  if (length < kMinTangentNorm) {
    return Vec2{1.0, 0.0};
  }
  return Vec2{d.x / length, d.y / length};
}

double SplineMotion::tangentAngleAt(double s_m) const {
  const Vec2 tangent = unitTangentAt(s_m);
  return std::atan2(tangent.y, tangent.x);
}

double SplineMotion::tableHeadingAt(double s_m) const {
  const std::vector<double>& keys = heading_arc_lengths_m;
  const std::vector<double>& values = heading_values_rad;
  const std::size_t last = keys.size() - 1;
  if (s_m <= keys.front()) {
    return values.front();
  }
  if (s_m >= keys.back()) {
    return values.back();
  }
  auto i = static_cast<std::size_t>(std::upper_bound(keys.begin(), keys.end(), s_m) - keys.begin());
  i = std::clamp<std::size_t>(i, 1, last);
  const double f = keys[i] > keys[i - 1] ? (s_m - keys[i - 1]) / (keys[i] - keys[i - 1]) : 0.0;
  // The short way round between neighbouring headings; the result itself is
  // left unwrapped, only the heading error is wrapped.
  return values[i - 1] + wrapRemainder(values[i] - values[i - 1]) * f;
}

double SplineMotion::headingAt(double s_m) const {
  if (has_heading_table) {
    return tableHeadingAt(s_m);
  }
  if (!spline) {
    return 0.0;
  }
  return tangentAngleAt(s_m);
}

void SplineMotion::update(double dt) {
  if (!started) {
    start();
  }

  if (finished) {
    holdFinished(context.drive, dt);
    return;
  }

  if (!foundation::isUsableDt(dt)) {
    warnFromFile(__FILE__, "SplineMotion::update called with invalid dt={:.6f}s", dt);
    return;
  }

  elapsed_s += dt;
  context.odometry.update(dt);
  const Vec2 position = positionInStartFrame();
  const double heading_read_rad = context.odometry.getHeading();
  // One glitched reading must not steer: the direction of travel is formed
  // from it, and a NaN there reaches the drive as NaN speeds.
  if (std::isfinite(heading_read_rad)) {
    last_finite_heading_rad = heading_read_rad;
  }
  const double heading_rad = last_finite_heading_rad;

  // A projection that jumps back (onto a part of the path passed earlier, or
  // by noise) may lower the progress only by what the speed limit allows in
  // two cycles.
  double s_m = spline->project(position, arc_length_m);
  s_m = std::max(s_m, arc_length_m - 2.0 * dt * max_velocity_mps);
  arc_length_m = s_m;
  filtered_velocity_mps = filterVelocity(filtered_velocity_mps, s_m - previous_arc_length_m, dt);
  previous_arc_length_m = s_m;

  const double length_m = spline->totalLength();
  const double remaining_m = length_m - s_m;

  // The profile steps before the completion tests, which read its setpoint.
  const double raw_command_mps = profiled_pid.calculate(s_m, dt);
  const double speed_mps = clampToSpeedLimit(raw_command_mps, max_velocity_mps);
  const ProfileState& setpoint = profiled_pid.setpoint;
  // Direction and heading are taken at the setpoint, which leads the
  // measured progress, so the robot turns into a bend in time.
  const double look_ahead_m = std::clamp(setpoint.position, 0.0, length_m);

  const UnifiedMotionPidConfig& pid_config = context.pid_config;
  if (isSettledAtGoal(remaining_m, pid_config.distance_tolerance_m, filtered_velocity_mps,
                      kLinearSettleVelocityMps)) {
    complete(finished, context.drive, HardStopPolicy::Always, false, dt);
    return;
  }
  if (setpoint.position >= length_m - pid_config.distance_tolerance_m &&
      std::abs(setpoint.velocity) < kSettledProfileVelocityMps) {
    ++settle_count;
    if (settle_count >= kSettledProfileCycles) {
      complete(finished, context.drive, HardStopPolicy::Always, false, dt);
      return;
    }
  } else {
    settle_count = 0;
  }

  const double command_speed_mps = speed_mps * derating.speed_scale;
  const double path_angle_rad = tangentAngleAt(look_ahead_m);
  const double reference_rad = has_heading_table ? tableHeadingAt(look_ahead_m) : path_angle_rad;
  const double target_heading_rad = reference_rad + start_heading_rad;
  const double heading_error_rad = wrapRemainder(target_heading_rad - heading_rad);
  const double turn_rate_radps = heading_pid->calculate(heading_error_rad, dt) * derating.heading_scale;

  // The path's direction seen from the robot's current heading.
  const double travel_angle_rad = path_angle_rad + start_heading_rad - heading_rad;
  const DriveStep step = command_guard.handToDrive(
      context.drive,
      drive::ChassisVelocity{std::cos(travel_angle_rad) * command_speed_mps,
                             std::sin(travel_angle_rad) * command_speed_mps, turn_rate_radps},
      dt);

  // Cross-track at the measured progress, positive to the left of the path.
  const SplineParameter at = spline->parameterAt(s_m);
  const Vec2 offset = position - spline->evaluate(at.segment, at.u);
  const Vec2 tangent = unitTangentAt(s_m);
  const double cross_track_m = tangent.x * offset.y - tangent.y * offset.x;
  const bool exceeded = std::abs(cross_track_m) > kCrossTrackWarningM;
  if (exceeded && !cross_track_warned) {
    warnFromFile(__FILE__, "SplineMotion: cross-track error {:.3f} m exceeds threshold at s={:.3f}/{:.3f} m",
                 cross_track_m, s_m, length_m);
    cross_track_warned = true;
  }

  telemetry.push_back(SplineMotionTelemetry{
      .time_s = elapsed_s,
      .dt = dt,
      .arc_length_m = s_m,
      .arc_target_m = length_m,
      .cross_track_m = cross_track_m,
      .heading_rad = heading_read_rad,
      .target_heading_rad = target_heading_rad,
      .heading_error_rad = heading_error_rad,
      .filtered_velocity_mps = filtered_velocity_mps,
      .cmd_vx_mps = step.command.vx_mps,
      .cmd_vy_mps = step.command.vy_mps,
      .cmd_wz_radps = step.command.wz_radps,
      .setpoint_position_m = setpoint.position,
      .setpoint_velocity_mps = setpoint.velocity,
      .saturated = step.result.saturated,
      .cross_track_exceeded = exceeded,
  });

  derating.step(step.result.saturated, heading_error_rad, pid_config);
}

bool SplineMotion::isFinished() const { return finished; }

const std::vector<SplineMotionTelemetry>& SplineMotion::getTelemetry() const { return telemetry; }

}  // namespace libvela::motion
