#pragma once

#include <cstdint>

#include "axis_constraints.hpp"
#include "pid_config.hpp"

namespace libvela::motion {

/// The tuning record shared by every motion: PID gains, velocity
/// feed-forward, saturation derating and recovery, completion tolerances and
/// per-axis limits.
///
/// Motions copy the gains, velocity_ff and axis limits when they are built;
/// the tolerances and the derating settings are read at every cycle, so
/// changing those takes effect on the next cycle.
struct UnifiedMotionPidConfig {
  foundation::PidConfig distance{2.0, 0.0, 0.5, 10.0, 0.01, 0.3, -10.0, 10.0};
  foundation::PidConfig heading{2.0, 0.0, 0.3, 10.0, 0.01, 0.3, -10.0, 10.0};
  double velocity_ff = 1.0;
  double saturation_derating_factor = 0.9;
  double saturation_min_scale = 0.2;
  double saturation_recovery_rate = 0.03;
  double heading_saturation_derating_factor = 0.85;
  double heading_min_scale = 0.25;
  double heading_recovery_rate = 0.05;
  std::int32_t saturation_hold_cycles = 5;
  double saturation_recovery_threshold = 0.95;
  double distance_tolerance_m = 0.01;
  double angle_tolerance_rad = 0.035;
  double heading_saturation_error_rad = 0.01;
  double heading_recovery_error_rad = 0.005;
  AxisConstraints linear;
  AxisConstraints lateral;
  AxisConstraints angular;
};

}  // namespace libvela::motion
