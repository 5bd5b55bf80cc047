#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "command_guard.hpp"
#include "linear_motion_config.hpp"
#include "linear_motion_telemetry.hpp"
#include "motion.hpp"
#include "planar_frame.hpp"
#include "pid_controller.hpp"
#include "profiled_pid.hpp"
#include "saturation_derating.hpp"

namespace libvela::motion {

/// Drives a distance in a straight line along the forward or the lateral
/// axis while holding a heading.
///
/// Progress is measured from the pose at start, in the frame of
/// target_heading_rad, and follows a trapezoidal profile with PID correction;
/// a heading PID (or a caller's omega override) sets the turn rate. The
/// motion finishes by itself once the distance is within tolerance and the
/// filtered velocity has settled, unless has_distance_target is false.
///
/// The constructor refuses a NaN, or an infinity that would make a command
/// non-finite, among the numbers it copies (speed_scale, the distance and
/// heading gains, velocity_ff, the chosen axis's limits) with
/// std::invalid_argument naming the field. Every start refuses a NaN or
/// infinite distance_m or target_heading_rad, or a start position read as
/// NaN or infinite, and startWarm a NaN or infinite initial_velocity_mps,
/// with std::invalid_argument and leaves the motion as it was. A command
/// that still comes out non-finite reaches the drive as a stop.
class LinearMotion : public Motion {
 public:
  LinearMotion(const MotionContext& context, const LinearMotionConfig& config);
  ~LinearMotion() override;

  void start() override;
  /// Restarts from the current pose without resetting the drive's velocity
  /// loops, with the profile starting at initial_velocity_mps. Runs in any
  /// state. position_offset_m is accepted and has no effect.
  void startWarm(double position_offset_m, double initial_velocity_mps);
  void update(double dt) override;
  bool isFinished() const override;

  /// Whether the distance is within tolerance, velocity settling ignored.
  bool hasReachedDistance() const;
  /// When true, completion does not hard-stop the drive.
  void setSuppressHardStop(bool suppress);
  double getFilteredVelocity() const;
  /// Replaces the heading-hold output by `omega` (rad/s) until cleared. A
  /// NaN or infinite omega is refused with std::invalid_argument, and the
  /// override stays as it was.
  void setOmegaOverride(double omega);
  void clearOmegaOverride();
  const std::vector<LinearMotionTelemetry>& getTelemetry() const;

 private:
  /// Displacement since the start pose, in the frame of target_heading_rad:
  /// along the chosen axis and across it.
  struct BodyDisplacement {
    double position_m;
    double cross_track_m;
  };

  /// The start steps shared by start() and the lazy start in update().
  void startFromRest();
  /// Resets the run state, captures the start pose and restarts the
  /// controllers, with the profile and the filter at initial_velocity_mps.
  void rearm(double initial_velocity_mps, bool reset_drive_loops);
  BodyDisplacement measureDisplacement() const;

  LinearMotionConfig config;
  double max_velocity_mps;
  /// The frame of target_heading_rad, which progress is measured in.
  PlanarFrame target_frame;
  std::unique_ptr<PidController> heading_pid;
  ProfiledPid profiled_pid;
  double start_x_m = 0.0;
  double start_y_m = 0.0;
  bool finished = false;
  bool suppress_hard_stop = false;
  SaturationDerating derating;
  double previous_position_m = 0.0;
  double filtered_velocity_mps = 0.0;
  std::optional<double> omega_override;
  double elapsed_s = 0.0;
  std::vector<LinearMotionTelemetry> telemetry;
  CommandGuard command_guard;
};

}  // namespace libvela::motion
