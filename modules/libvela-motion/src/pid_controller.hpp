#pragma once

#include <memory>

#include "pid_config.hpp"
#include "unified_motion_pid_config.hpp"

namespace libvela::motion {

/// Discrete PID on an error the caller has formed (setpoint − measurement),
/// with an integral dead band and clamp, a filtered derivative of the error
/// and a clamped output.
///
/// Call calculate(error, dt) once per cycle; a dt that is not finite and
/// positive, or an error that is not finite, answers 0 and changes nothing.
/// The first step after construction or reset() has no derivative term.
class PidController {
 public:
  explicit PidController(const foundation::PidConfig& config);

  double calculate(double error, double dt);
  void reset();

  foundation::PidConfig config;
  double integral = 0.0;
  double prev_error = 0.0;
  double filtered_derivative = 0.0;
  bool first_step = true;
};

std::unique_ptr<PidController> makePidController(const foundation::PidConfig& config);

/// Builds from pid_config.heading when selector is 1, from pid_config.distance
/// otherwise.
std::unique_ptr<PidController> makePidController(const UnifiedMotionPidConfig& pid_config, int selector);

}  // namespace libvela::motion
