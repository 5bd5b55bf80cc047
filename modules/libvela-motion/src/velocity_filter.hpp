#pragma once

namespace libvela::motion {

/// Settle thresholds of the completion tests (strict bounds on |filtered|).
inline constexpr double kLinearSettleVelocityMps = 0.02;
inline constexpr double kAngularSettleVelocityRadps = 0.05;

/// Low-pass velocity estimate from the coordinate's change `delta` over dt.
inline double filterVelocity(double filtered, double delta, double dt) {
  return 0.7 * filtered + 0.3 * (delta / dt);
}

}  // namespace libvela::motion
