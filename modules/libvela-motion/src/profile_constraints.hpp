#pragma once

namespace libvela::motion {

/// Limits of a trapezoidal profile. max_velocity and max_acceleration must be
/// positive; max_deceleration must not be negative, and 0 means "use
/// max_acceleration".
struct ProfileConstraints {
  double max_velocity = 0.0;
  double max_acceleration = 0.0;
  double max_deceleration = 0.0;
};

}  // namespace libvela::motion
