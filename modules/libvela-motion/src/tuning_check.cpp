/*
 * Checks the numbers a motion copies when it is built, throwing std::invalid_argument through
 * requireNumber at the first field it refuses. requireUsablePid picks each gain's and bound's rule
 * from PidUse, which profiledPidUse derives from the speed limit. requireUsableDistanceTuning and
 * requireUsableTurnTuning run the PID, feed-forward, speed-scale and axis checks in a fixed order,
 * so that order decides which field an error names.
 */
#include "tuning_check.hpp"

#include <cmath>

#include "finite_number.hpp"

namespace libvela::motion {

void requireUsablePid(const foundation::PidConfig& pid, PidUse use, const char* motion_name, const char* record) {
  const bool is_command = use == PidUse::Command;
  // Only a clamped correction may take an infinite kp; as the command itself it would give NaN on
  // a zero error.
  requireNumber(pid.kp, is_command ? NumberRule::Finite : NumberRule::NotNaN, motion_name, record, "kp");
  requireNumber(pid.ki, NumberRule::Finite, motion_name, record, "ki");
  requireNumber(pid.kd, NumberRule::Finite, motion_name, record, "kd");
  // +inf here means no limit and is kept; −inf is refused.
  requireNumber(pid.integral_limit, NumberRule::FiniteOrPlusInfinity, motion_name, record, "integral_limit");
  requireNumber(pid.integral_deadband, NumberRule::NotNaN, motion_name, record, "integral_deadband");
  requireNumber(pid.derivative_alpha, NumberRule::NotNaN, motion_name, record, "derivative_alpha");
  requireNumber(pid.output_min, is_command ? NumberRule::FiniteOrMinusInfinity : NumberRule::NotNaN, motion_name,
                record, "output_min");
  requireNumber(pid.output_max, is_command ? NumberRule::FiniteOrPlusInfinity : NumberRule::NotNaN, motion_name,
                record, "output_max");
}

PidUse profiledPidUse(double speed_limit) {
  // Only +inf counts as not clamping: a finite limit, −inf or NaN all give ProfileCorrection.
  const bool clamps = !(std::isinf(speed_limit) && speed_limit > 0.0);
  return clamps ? PidUse::ProfileCorrection : PidUse::Command;
}

void requireUsableAxis(const AxisConstraints& axis, const char* motion_name, const char* record) {
  requireNumber(axis.max_velocity, NumberRule::NotNaN, motion_name, record, "max_velocity");
  requireNumber(axis.acceleration, NumberRule::NotNaN, motion_name, record, "acceleration");
  requireNumber(axis.deceleration, NumberRule::NotNaN, motion_name, record, "deceleration");
}

namespace {

void requireUsableFeedForwardAndScale(const UnifiedMotionPidConfig& tuning, double speed_scale,
                                      const char* motion_name) {
  // The feed-forward multiplies the profile's setpoint velocity, which is 0
  // at both ends: an infinite weight gives NaN there.
  requireNumber(tuning.velocity_ff, NumberRule::Finite, motion_name, "", "velocity_ff");
  // speed_scale is clamped by the motion afterwards, so only NaN is refused.
  requireNumber(speed_scale, NumberRule::NotNaN, motion_name, "", "speed_scale");
}

}  // namespace

void requireUsableDistanceTuning(const UnifiedMotionPidConfig& tuning, const AxisConstraints& axis,
                                 const char* axis_record, double speed_scale, double speed_limit,
                                 const char* motion_name) {
  requireUsablePid(tuning.distance, profiledPidUse(speed_limit), motion_name, "distance");
  // The heading hold is checked as a command whatever the speed limit.
  requireUsablePid(tuning.heading, PidUse::Command, motion_name, "heading");
  requireUsableFeedForwardAndScale(tuning, speed_scale, motion_name);
  requireUsableAxis(axis, motion_name, axis_record);
}

void requireUsableTurnTuning(const UnifiedMotionPidConfig& tuning, double speed_scale, double speed_limit,
                             const char* motion_name) {
  // Here the heading PID is the profiled one, so its rules follow the angular speed limit.
  requireUsablePid(tuning.heading, profiledPidUse(speed_limit), motion_name, "heading");
  requireUsableFeedForwardAndScale(tuning, speed_scale, motion_name);
  requireUsableAxis(tuning.angular, motion_name, "angular");
}

}  // namespace libvela::motion
