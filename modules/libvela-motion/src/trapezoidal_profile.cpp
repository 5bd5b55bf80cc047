#include "trapezoidal_profile.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace libvela::motion {

ProfileState TrapezoidalProfile::calculate(double dt, const ProfileState& current, const ProfileState& goal,
                                           const ProfileConstraints& constraints) {
  // Written as negated comparisons so that NaN limits fail the checks.
  if (!(constraints.max_velocity > 0.0)) {
    throw std::invalid_argument("TrapezoidalProfile: max_velocity must be positive");
  }
  if (!(constraints.max_acceleration > 0.0)) {
    throw std::invalid_argument("TrapezoidalProfile: max_acceleration must be positive");
  }
  if (constraints.max_deceleration < 0.0) {
    throw std::invalid_argument("TrapezoidalProfile: max_deceleration must be >= 0");
  }

  const double acceleration = constraints.max_acceleration;
  const double deceleration = constraints.max_deceleration > 0.0 ? constraints.max_deceleration : acceleration;
  double max_velocity = constraints.max_velocity;

  // Plan in a frame where the goal lies ahead.
  const double direction = current.position > goal.position ? -1.0 : 1.0;
  const double start_position = direction * current.position;
  double start_velocity = direction * current.velocity;
  const double goal_position = direction * goal.position;
  const double goal_velocity = direction * goal.velocity;

  if (std::abs(start_velocity) > max_velocity) {
    start_velocity = std::copysign(max_velocity, start_velocity);
  }

  // The parts of the ramps that lie outside the profile: the acceleration
  // already behind the start and the deceleration beyond the goal.
  const double cutoff_begin_s = start_velocity / acceleration;
  const double cutoff_dist_begin = cutoff_begin_s * cutoff_begin_s * acceleration / 2.0;
  const double cutoff_end_s = goal_velocity / deceleration;
  const double cutoff_dist_end = cutoff_end_s * cutoff_end_s * deceleration / 2.0;

  // Length of a profile that would start and end at rest.
  const double full_trapezoid_dist = (cutoff_dist_begin + (goal_position - start_position)) + cutoff_dist_end;

  double acceleration_s = max_velocity / acceleration;
  double deceleration_s = max_velocity / deceleration;
  // Each ramp's length is (a/2)·t², the square taken first: the other
  // grouping differs in the last bits whenever a/2 is not a power of two.
  double cruise_dist = full_trapezoid_dist - (acceleration / 2.0) * (acceleration_s * acceleration_s) -
                       (deceleration / 2.0) * (deceleration_s * deceleration_s);

  if (cruise_dist < 0.0) {
    // No room to reach the speed limit: a triangular profile peaking lower.
    const double peak_velocity = std::sqrt(std::max(
        0.0, 2.0 * std::max(full_trapezoid_dist, 0.0) * acceleration * deceleration / (deceleration + acceleration)));
    max_velocity = peak_velocity;
    acceleration_s = peak_velocity / acceleration;
    deceleration_s = peak_velocity / deceleration;
    cruise_dist = 0.0;
  }

  const double cruise_s = max_velocity > 1e-10 ? cruise_dist / max_velocity : 0.0;

  const double end_acceleration = acceleration_s - cutoff_begin_s;
  const double end_full_speed = end_acceleration + cruise_s;
  const double end_deceleration = end_full_speed + deceleration_s - cutoff_end_s;

  ProfileState result;
  if (dt < end_acceleration) {
    result.velocity = start_velocity + acceleration * dt;
    result.position = start_position + (start_velocity + acceleration * dt / 2.0) * dt;
  } else if (dt < end_full_speed) {
    result.velocity = max_velocity;
    result.position = start_position + (start_velocity + acceleration * end_acceleration / 2.0) * end_acceleration +
                      max_velocity * (dt - end_acceleration);
  } else if (dt <= end_deceleration) {
    const double time_left = end_deceleration - dt;
    result.velocity = goal_velocity + deceleration * time_left;
    result.position = goal_position - (goal_velocity + deceleration * time_left / 2.0) * time_left;
  } else {
    result.position = goal_position;
    result.velocity = goal_velocity;
  }

  result.position *= direction;
  result.velocity *= direction;
  return result;
}

}  // namespace libvela::motion
