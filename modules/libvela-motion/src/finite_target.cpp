/*
 * Refuses a NaN or infinite value with std::invalid_argument naming the motion and field; any
 * finite value returns quietly.
 */
#include "finite_target.hpp"

#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

namespace libvela::motion {

void requireFiniteTarget(double value, const char* motion_name, const char* field) {
  if (std::isfinite(value)) {
    return;
  }
  throw std::invalid_argument(fmt::format("{}: {} must be finite (got {})", motion_name, field, value));
}

}  // namespace libvela::motion
