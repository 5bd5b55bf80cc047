#pragma once

#include "odometry_pose.hpp"

namespace libvela::motion {

/// What a motion accepts of a number it copies from its config or its
/// tuning record, or reads once as its origin.
enum class NumberRule {
  /// NaN and both infinities are refused: "must be finite".
  Finite,
  /// Only NaN is refused; an infinity is clamped, or refused downstream as
  /// a finite bad value would be: "must be a number".
  NotNaN,
  /// NaN and −inf are refused; +inf means "no bound": "must be finite or +inf".
  FiniteOrPlusInfinity,
  /// NaN and +inf are refused; −inf means "no bound": "must be finite or -inf".
  FiniteOrMinusInfinity,
};

/// Refuses a number that breaks `rule` with std::invalid_argument
/// "<motion_name>: <field> must <rule> (got <value>)". `field` may be
/// qualified by a record: "heading" and "kd" name "heading.kd"; an empty
/// record names the field alone. Motions call it before they change any
/// state, so a refused call leaves the motion as it was.
void requireNumber(double value, NumberRule rule, const char* motion_name, const char* record, const char* field);

/// Refuses a NaN or infinite target, initial velocity or turn rate:
/// "<motion_name>: <field> must be finite (got <value>)".
inline void requireFinite(double value, const char* motion_name, const char* field) {
  requireNumber(value, NumberRule::Finite, motion_name, "", field);
}

/// A position read at start is the origin every later reading is measured
/// from; a NaN or infinite one could never be measured from. Throws
/// std::invalid_argument "<motion_name>: start position must be finite
/// (got x_m=<x>, y_m=<y>)".
void requireFiniteStartPosition(const odometry::OdometryPose& pose, const char* motion_name);

/// The same for a heading read at start and kept as the reference heading:
/// "<motion_name>: start heading must be finite (got <heading>)".
void requireFiniteStartHeading(double heading_rad, const char* motion_name);

}  // namespace libvela::motion
