#pragma once

#include <cmath>

namespace libvela::motion {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;

/// Wraps into [−π, π] by the IEEE remainder (ties go to the even multiple).
/// Used for heading errors.
inline double wrapRemainder(double angle) { return std::remainder(angle, kTwoPi); }

/// Wraps into the half-open [−π, π). Used for per-cycle heading changes.
inline double wrapModulus(double angle) {
  double y = std::fmod(angle + kPi, kTwoPi);
  if (y < 0.0) {
    y += kTwoPi;
  }
  return y - kPi;
}

}  // namespace libvela::motion
