#pragma once

#include <memory>
#include <vector>

#include "command_guard.hpp"
#include "directional_line_follow_motion_config.hpp"
#include "directional_line_follow_motion_telemetry.hpp"
#include "motion.hpp"
#include "pid_controller.hpp"

namespace libvela::motion {

struct DirectionalLineFollowMotionProbe;

/// Drives at a constant chassis velocity in a fixed direction while a PID on
/// a line-sensor error corrects the course.
///
/// The caller measures the error and hands it in with setSensorError()
/// before each update(); its sign convention is the caller's, and
/// correction_sign adapts it to the robot. By correction_mode the correction
/// is the yaw rate, or adds to the sideways or the forward speed; in the two
/// translation modes an optional heading hold keeps the heading of the start
/// pose. The speeds, the correction scaling and the heading gains are taken
/// from the tuning record at start. Nothing is clamped but the line PID's
/// output (±10, before the sign), there is no derating, and completion never
/// hard-stops the drive.
///
/// With has_distance_target the motion completes once the straight-line
/// distance from the start position reaches distance_m, and records that
/// cycle too; otherwise the caller ends it. A start refuses with
/// std::invalid_argument, naming the field, and leaves the motion not
/// started: a NaN or infinite distance_m of a distance target, speed share,
/// gain (its own and, for the heading hold, the tuning record's heading
/// gains), correction_sign, or linear or lateral max_velocity; and a start
/// position (with a distance target) or a held start heading read as NaN or
/// infinite. A command that still comes out non-finite reaches the drive as
/// a stop.
class DirectionalLineFollowMotion : public Motion {
 public:
  /// Copies both; reads nothing of the context and makes no controller yet.
  DirectionalLineFollowMotion(const MotionContext& context, const DirectionalLineFollowMotionConfig& config);
  ~DirectionalLineFollowMotion() override;

  void start() override;
  void update(double dt) override;
  bool isFinished() const override;

  /// The error the next update() uses; any value, in any state. A start
  /// clears it, so an error given before start is not used.
  void setSensorError(double error);
  const std::vector<DirectionalLineFollowMotionTelemetry>& getTelemetry() const;

 private:
  /// Lets the tests look at the controllers, which nothing else shows.
  friend struct DirectionalLineFollowMotionProbe;

  /// The last cycle: finished, zero command and its record.
  void completeAt(double straight_distance_m, double dt);

  DirectionalLineFollowMotionConfig config;
  std::unique_ptr<PidController> line_pid;
  std::unique_ptr<PidController> heading_hold_pid;
  double start_x_m = 0.0;
  double start_y_m = 0.0;
  double start_heading_rad = 0.0;
  double base_vx_mps = 0.0;
  double base_vy_mps = 0.0;
  double linear_max_mps = 0.0;
  double lateral_max_mps = 0.0;
  double sensor_error = 0.0;
  double elapsed_s = 0.0;
  bool finished = false;
  std::vector<DirectionalLineFollowMotionTelemetry> telemetry;
  CommandGuard command_guard;
};

}  // namespace libvela::motion
