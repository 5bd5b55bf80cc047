#pragma once

#include "axis_constraints.hpp"
#include "pid_config.hpp"
#include "unified_motion_pid_config.hpp"

namespace libvela::motion {

/// Where a motion puts a PID's output, which decides the infinities its
/// gains and bounds may hold.
enum class PidUse {
  /// The correction of a profiled command, which the motion clamps to a
  /// finite speed limit afterwards: an infinite kp gives a bang-bang
  /// correction and infinite output bounds are no bounds. (An error of
  /// exactly 0 still gives inf × 0 there; the command guard stops that
  /// cycle.)
  ProfileCorrection,
  /// The output is the command itself (a heading hold, the line PID): an
  /// infinite kp gives inf × 0 = NaN on a zero error, and an output bound of
  /// +inf below (or −inf above) makes every output infinite.
  Command,
};

/// Refuses, with std::invalid_argument naming "<record>.<field>", a PID
/// record that would turn a finite error into a non-finite command: a NaN
/// anywhere; an infinite ki or kd (their first terms multiply an integral or
/// a derivative of 0); an integral_limit of −inf; and for PidUse::Command an
/// infinite kp, an output_min of +inf or an output_max of −inf. Every other
/// infinity keeps working as "no limit" or as a clamped value.
void requireUsablePid(const foundation::PidConfig& pid, PidUse use, const char* motion_name, const char* record);

/// How a profiled PID's output is used: as a correction that the speed limit
/// clamps, or, where that limit is +inf and clamps nothing, as the command
/// itself.
PidUse profiledPidUse(double speed_limit);

/// Refuses a NaN axis limit, naming "<record>.<field>". Infinite and finite
/// bad limits are left to the profile, which runs on an infinite speed or
/// acceleration and refuses a non-positive one on its first step.
void requireUsableAxis(const AxisConstraints& axis, const char* motion_name, const char* record);

/// What the motions that drive a profiled distance (LinearMotion,
/// DiagonalMotion, SplineMotion) copy when they are built: the profiled PID
/// on `distance` (clamped by `speed_limit`, the motion's scaled speed
/// limit), the heading hold on `heading`, `velocity_ff`, the limits of the
/// axis named `axis_record`, and their `speed_scale`, which is clamped, so
/// only NaN is refused there. Throws std::invalid_argument naming the first
/// field it refuses.
void requireUsableDistanceTuning(const UnifiedMotionPidConfig& tuning, const AxisConstraints& axis,
                                 const char* axis_record, double speed_scale, double speed_limit,
                                 const char* motion_name);

/// The same for the motions that profile an angle (TurnMotion, ArcMotion):
/// the profiled PID on `heading` (clamped by `speed_limit`), `velocity_ff`,
/// the `angular` limits and `speed_scale`.
void requireUsableTurnTuning(const UnifiedMotionPidConfig& tuning, double speed_scale, double speed_limit,
                             const char* motion_name);

}  // namespace libvela::motion
