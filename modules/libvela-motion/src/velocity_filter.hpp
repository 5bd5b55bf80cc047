#pragma once

#include <cmath>

#include "subnormal_flush.hpp"

namespace libvela::motion {

/// Settle thresholds of the completion tests (strict bounds on |filtered|).
inline constexpr double kLinearSettleVelocityMps = 0.02;
inline constexpr double kAngularSettleVelocityRadps = 0.05;

/// Low-pass velocity estimate from the coordinate's change `delta` over dt.
/// A robot at rest feeds it zero changes for as long as it stands; the
/// decaying estimate is flushed to 0 once it falls below the normal doubles,
/// so a held motion does not pay for subnormal arithmetic on every cycle.
/// A change that gives no finite rate (a NaN or infinite reading) leaves the
/// estimate as it was: taken in, it would stay there for good, and the
/// motion could never settle.
inline double filterVelocity(double filtered, double delta, double dt) {
  const double rate = delta / dt;
  if (!std::isfinite(rate)) {
    return filtered;
  }
  return foundation::flushSubnormal(0.7 * filtered + 0.3 * rate);
}

/// The completion test of the motions that come to rest on a goal: what
/// remains within the tolerance (inclusive) and the filtered velocity below
/// the settle bound (strict).
inline bool isSettledAtGoal(double remaining, double tolerance, double filtered_velocity, double settle_bound) {
  return tolerance >= std::abs(remaining) && std::abs(filtered_velocity) < settle_bound;
}

}  // namespace libvela::motion
