#pragma once

#include "pid_config.hpp"
#include "pid_controller.hpp"
#include "profile_constraints.hpp"
#include "profile_state.hpp"

namespace libvela::motion {

/// A trapezoidal profile from 0 to a goal, with velocity feed-forward and a
/// PID on the tracking error: the command of one profiled coordinate.
///
/// restart() at the start of a motion, then calculate(measurement, dt) once
/// per cycle. The profile follows its own setpoint, not the measurement.
struct ProfiledPid {
  ProfiledPid(const foundation::PidConfig& pid_config, double velocity_ff, const ProfileConstraints& constraints);

  /// Setpoint (0, initial_velocity), PID reset, goal (target, 0), in that order.
  void restart(double target, double initial_velocity);

  /// Advances the setpoint by dt and returns feed-forward plus correction.
  /// Returns 0 and changes nothing unless dt is finite and positive; a throw from the profile
  /// leaves the setpoint and the PID unchanged.
  double calculate(double measurement, double dt);

  double velocity_ff;
  ProfileConstraints constraints;
  PidController pid;
  ProfileState goal;
  ProfileState setpoint;
};

}  // namespace libvela::motion
