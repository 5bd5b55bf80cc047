/*
 * Turns bad numbers into std::invalid_argument with a message naming the motion and the field.
 * requireNumber checks a value against a NumberRule through isAccepted and words any failure with
 * ruleText; the start-pose checks accept only finite values.
 */
#include "finite_number.hpp"

#include <cmath>
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

namespace libvela::motion {
namespace {

bool isAccepted(double value, NumberRule rule) {
  switch (rule) {
    case NumberRule::Finite: return std::isfinite(value);
    case NumberRule::NotNaN: return !std::isnan(value);
    // +inf passes and -inf fails; NaN fails under every rule.
    case NumberRule::FiniteOrPlusInfinity: return !std::isnan(value) && !(std::isinf(value) && value < 0.0);
    case NumberRule::FiniteOrMinusInfinity: return !std::isnan(value) && !(std::isinf(value) && value > 0.0);
  }
  // Only a rule outside the enumeration reaches here, and its value is refused.
  return false;
}

const char* ruleText(NumberRule rule) {
  switch (rule) {
    case NumberRule::Finite: return "be finite";
    case NumberRule::NotNaN: return "be a number";
    case NumberRule::FiniteOrPlusInfinity: return "be finite or +inf";
    case NumberRule::FiniteOrMinusInfinity: return "be finite or -inf";
  }
  return "be valid";
}

}  // namespace

void requireNumber(double value, NumberRule rule, const char* motion_name, const char* record, const char* field) {
  if (isAccepted(value, rule)) {
    return;
  }
  // An empty record drops the dot: record "linear" with field "max_velocity" gives
  // "linear.max_velocity", while record "" gives just "max_velocity".
  const std::string_view separator = *record == '\0' ? "" : ".";
  throw std::invalid_argument(
      fmt::format("{}: {}{}{} must {} (got {})", motion_name, record, separator, field, ruleText(rule), value));
}

void requireFiniteStartPosition(const odometry::OdometryPose& pose, const char* motion_name) {
  if (std::isfinite(pose.x_m) && std::isfinite(pose.y_m)) {
    return;
  }
  // Both coordinates are printed, even one that passed, so the message shows the whole position.
  throw std::invalid_argument(fmt::format("{}: start position must be finite (got x_m={}, y_m={})", motion_name,
                                          static_cast<double>(pose.x_m), static_cast<double>(pose.y_m)));
}

void requireFiniteStartHeading(double heading_rad, const char* motion_name) {
  if (std::isfinite(heading_rad)) {
    return;
  }
  throw std::invalid_argument(fmt::format("{}: start heading must be finite (got {})", motion_name, heading_rad));
}

}  // namespace libvela::motion
