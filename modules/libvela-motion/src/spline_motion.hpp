#pragma once

#include <memory>
#include <vector>

#include "catmull_rom_spline.hpp"
#include "command_guard.hpp"
#include "motion.hpp"
#include "planar_frame.hpp"
#include "pid_controller.hpp"
#include "profiled_pid.hpp"
#include "saturation_derating.hpp"
#include "spline_motion_config.hpp"
#include "spline_motion_telemetry.hpp"
#include "vec2.hpp"

namespace libvela::motion {

/// Drives the base along a smooth path from where it stands through a list
/// of waypoints.
///
/// At start the pose becomes the origin of the start frame and a centripetal
/// Catmull-Rom spline is laid from (0, 0) through the waypoints. Each cycle
/// the robot's position is projected onto the path to get its progress; a
/// trapezoidal profile with PID correction on that progress gives the speed,
/// and the path's direction at the profile's setpoint the direction of
/// travel. A heading PID follows the path's direction, or headings
/// interpolated along the path from per-waypoint headings or a final
/// heading. The motion finishes by itself when the robot has arrived at the
/// end at rest, or when the profile has stood at the end for 30 cycles.
///
/// The constructor refuses a NaN, or an infinity that would make a command
/// non-finite, among the numbers it copies (speed_scale, the distance and
/// heading gains, velocity_ff, the linear limits) with std::invalid_argument
/// naming the field. A start that throws (no waypoints, a heading count that
/// does not match, a non-finite waypoint or heading, waypoints so far out
/// that the path's length is not finite, a start position or heading read as
/// NaN or infinite) leaves the motion not started, so every later start or
/// update throws again. A heading that reads as NaN or infinite in a cycle
/// is replaced by the last finite one (the record keeps the reading), and a
/// command that still comes out non-finite reaches the drive as a stop.
class SplineMotion : public Motion {
 public:
  SplineMotion(const MotionContext& context, SplineMotionConfig config);
  ~SplineMotion() override;

  void start() override;
  void update(double dt) override;
  bool isFinished() const override;

  /// Every record since start; the list is never trimmed.
  const std::vector<SplineMotionTelemetry>& getTelemetry() const;
  /// Heading reference at arc length s_m, relative to the heading at start;
  /// 0 before the path exists.
  double headingAt(double s_m) const;

 private:
  /// The path and heading table of a start, built before anything of the
  /// motion changes.
  struct Plan;

  Plan plan() const;
  Vec2 positionInStartFrame() const;
  /// Unit tangent of the path at arc length s_m; (1, 0) where it has none.
  Vec2 unitTangentAt(double s_m) const;
  double tangentAngleAt(double s_m) const;
  double tableHeadingAt(double s_m) const;

  SplineMotionConfig config;
  std::unique_ptr<CatmullRomSpline> spline;
  double max_velocity_mps;
  ProfiledPid profiled_pid;
  std::unique_ptr<PidController> heading_pid;
  bool finished = false;
  double start_x_m = 0.0;
  double start_y_m = 0.0;
  double start_heading_rad = 0.0;
  /// The frame of the start pose, which the motion measures in.
  PlanarFrame start_frame;
  std::vector<double> heading_arc_lengths_m;
  std::vector<double> heading_values_rad;
  bool has_heading_table = false;
  double arc_length_m = 0.0;
  double previous_arc_length_m = 0.0;
  double filtered_velocity_mps = 0.0;
  int settle_count = 0;
  SaturationDerating derating;
  bool cross_track_warned = false;
  double elapsed_s = 0.0;
  std::vector<SplineMotionTelemetry> telemetry;
  /// The last heading read as a finite number (the start heading until the
  /// first such read).
  double last_finite_heading_rad = 0.0;
  CommandGuard command_guard;
};

}  // namespace libvela::motion
