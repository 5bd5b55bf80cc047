#pragma once

#include "profile_constraints.hpp"
#include "profile_state.hpp"

namespace libvela::motion {

/// Time-optimal trapezoidal velocity profile, re-planned on every call.
///
/// calculate() returns the state dt seconds after `current` on the way to
/// `goal`. Feed the result back as the next `current` to step a profile
/// cycle by cycle. A state moving too fast to stop in time is replaced by the
/// point of the braking curve that ends at the goal.
class TrapezoidalProfile {
 public:
  /// Throws std::invalid_argument on limits that cannot be planned with.
  static ProfileState calculate(double dt, const ProfileState& current, const ProfileState& goal,
                                const ProfileConstraints& constraints);
};

}  // namespace libvela::motion
