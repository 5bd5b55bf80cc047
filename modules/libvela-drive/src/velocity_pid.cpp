#include "velocity_pid.hpp"

#include <cmath>

#include "cycle_time.hpp"
#include "subnormal_flush.hpp"

namespace libvela::drive {

double VelocityPid::calculate(double setpoint, double acceleration, double measurement, double dt, double limit,
                              bool* saturated) {
  const bool usable_dt = foundation::isUsableDt(dt);
  const double raw_derivative = usable_dt ? (measurement - prev_measurement) / dt : 0.0;
  prev_measurement = measurement;
  filtered_derivative =
      foundation::flushSubnormal(filtered_derivative + derivative_alpha * (raw_derivative - filtered_derivative));

  // The breakaway term pushes in the commanded direction to overcome static
  // friction; a zero setpoint (either sign) asks for none.
  const double static_term = setpoint != 0.0 ? kS * std::copysign(1.0, setpoint) : 0.0;
  const double error = setpoint - measurement;

  const double unclamped = kV * setpoint + static_term + kA * acceleration + kp * error + ki * integral -
                           kd * filtered_derivative;

  const double bound = std::fabs(limit);
  double command = unclamped;
  if (unclamped > bound) {
    command = bound;
  } else if (unclamped < -bound) {
    command = -bound;
  }
  if (saturated != nullptr) {
    *saturated = command != unclamped;
  }

  // Back-calculation anti-windup: while clamped, integrate only when the
  // clamp correction pulls the same way as the error.
  const double clamp_correction = command - unclamped;
  if (ki > 0.0 && usable_dt && (command == unclamped || clamp_correction * error > 0.0)) {
    integral = integral + (error + anti_windup_gain * clamp_correction) * dt;
  }
  return command;
}

void VelocityPid::reset() {
  integral = 0.0;
  prev_measurement = 0.0;
  filtered_derivative = 0.0;
}

}  // namespace libvela::drive
