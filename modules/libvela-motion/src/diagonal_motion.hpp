#pragma once

#include <memory>
#include <vector>

#include "command_guard.hpp"
#include "diagonal_motion_config.hpp"
#include "diagonal_motion_telemetry.hpp"
#include "motion.hpp"
#include "planar_frame.hpp"
#include "pid_controller.hpp"
#include "profiled_pid.hpp"
#include "saturation_derating.hpp"

namespace libvela::motion {

/// Drives a distance along a fixed direction of the start pose's frame while
/// holding an absolute heading, so the base can travel forward, sideways or
/// at any angle in between without turning.
///
/// Progress along angle_rad follows a trapezoidal profile with PID
/// correction within the linear axis limits, whatever the direction; a
/// heading PID on the absolute heading sets the turn rate. The motion
/// finishes by itself, always hard-stopping the drive, once the distance is
/// within tolerance and the filtered progress velocity has settled, unless
/// has_distance_target is false. Every record is kept: the telemetry grows
/// for as long as the motion runs.
///
/// The constructor refuses a NaN, or an infinity that would make a command
/// non-finite, among the numbers it copies (speed_scale, the distance and
/// heading gains, velocity_ff, the linear limits) with std::invalid_argument
/// naming the field. Every start refuses a NaN or infinite angle_rad,
/// distance_m or target_heading_rad, or a start pose whose position or
/// heading reads as NaN or infinite, with std::invalid_argument and leaves
/// the motion as it was. A command that still comes out non-finite reaches
/// the drive as a stop.
class DiagonalMotion : public Motion {
 public:
  DiagonalMotion(const MotionContext& context, const DiagonalMotionConfig& config);
  ~DiagonalMotion() override;

  void start() override;
  void update(double dt) override;
  bool isFinished() const override;

  const std::vector<DiagonalMotionTelemetry>& getTelemetry() const;

 private:
  /// The start steps shared by start() and the lazy start in update().
  void startFromRest();

  DiagonalMotionConfig config;
  double max_velocity_mps;
  double direction_cos;
  double direction_sin;
  std::unique_ptr<PidController> heading_pid;
  ProfiledPid profiled_pid;
  double start_x_m = 0.0;
  double start_y_m = 0.0;
  double start_heading_rad = 0.0;
  /// The frame of the start pose, which the motion measures in.
  PlanarFrame start_frame;
  bool finished = false;
  SaturationDerating derating;
  double previous_position_m = 0.0;
  double filtered_velocity_mps = 0.0;
  double elapsed_s = 0.0;
  std::vector<DiagonalMotionTelemetry> telemetry;
  CommandGuard command_guard;
};

}  // namespace libvela::motion
