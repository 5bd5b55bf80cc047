#include "pid_controller.hpp"

#include <cmath>

#include "cycle_time.hpp"
#include "subnormal_flush.hpp"

namespace libvela::motion {

PidController::PidController(const foundation::PidConfig& pid_config) : config(pid_config) {}

double PidController::calculate(double error, double dt) {
  // A bad cycle is skipped without a trace, so the next good one behaves as
  // if it never happened. A NaN or infinite error (a glitching sensor or
  // pose) counts as bad too: once in the derivative filter or the previous
  // error it would turn every later output into NaN.
  if (!foundation::isUsableDt(dt) || !std::isfinite(error)) {
    return 0.0;
  }

  if (std::abs(error) > config.integral_deadband) {
    integral += error * dt;
    if (integral > config.integral_limit) {
      integral = config.integral_limit;
    } else if (integral < -config.integral_limit) {
      integral = -config.integral_limit;
    }
  }

  double derivative = 0.0;
  if (first_step) {
    // No previous error yet: the 0 left by a reset must not look like a jump.
    first_step = false;
  } else {
    double alpha = config.derivative_alpha;
    if (alpha > 1.0) {
      alpha = 1.0;
    } else if (alpha < 0.0) {
      alpha = 0.0;
    }
    derivative = foundation::flushSubnormal(alpha * (error - prev_error) / dt + (1.0 - alpha) * filtered_derivative);
    filtered_derivative = derivative;
  }

  const double unclamped = (config.ki * integral + config.kp * error) + config.kd * derivative;
  double output = unclamped;
  // Both tests look at the unclamped value, so output_max wins when the
  // bounds cross.
  if (unclamped > config.output_max) {
    output = config.output_max;
  } else if (unclamped < config.output_min) {
    output = config.output_min;
  }

  prev_error = error;
  return output;
}

void PidController::reset() {
  integral = 0.0;
  prev_error = 0.0;
  filtered_derivative = 0.0;
  first_step = true;
}

std::unique_ptr<PidController> makePidController(const foundation::PidConfig& config) {
  return std::make_unique<PidController>(config);
}

std::unique_ptr<PidController> makePidController(const UnifiedMotionPidConfig& pid_config, int selector) {
  return makePidController(selector == 1 ? pid_config.heading : pid_config.distance);
}

}  // namespace libvela::motion
