#pragma once

#include <limits>

namespace libvela::foundation {

/// Gains and limits of one PID loop (see libvela::motion::PidController).
///
/// The defaults make a plain, unclamped PID with no gains: set at least kp.
struct PidConfig {
  double kp = 0.0;
  double ki = 0.0;
  double kd = 0.0;
  /// The integral is clamped to ±integral_limit.
  double integral_limit = std::numeric_limits<double>::infinity();
  /// The integral grows only while |error| exceeds this value.
  double integral_deadband = 0.0;
  /// Weight of the new raw derivative in the derivative filter; 1 = unfiltered.
  double derivative_alpha = 1.0;
  double output_min = -std::numeric_limits<double>::infinity();
  double output_max = std::numeric_limits<double>::infinity();
};

}  // namespace libvela::foundation
