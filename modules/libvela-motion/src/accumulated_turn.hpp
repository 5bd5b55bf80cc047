#pragma once

namespace libvela::motion {

/// The angle a robot has turned since a start heading, counted through any
/// number of turns.
///
/// Each cycle's heading change is wrapped into [−π, π) (the short way round;
/// a change of exactly ±π counts as −π) and added to the sum, which itself is
/// never wrapped. So the heading source may wrap at ±π, and a turn of 3π/2 or
/// 2π measures as such rather than as its remainder. A heading must not move
/// by π or more between two readings.
struct AccumulatedTurn {
  /// Counts from `heading_rad` again, with nothing turned yet.
  void restart(double heading_rad);
  /// Adds the change from the previous heading to `heading_rad`, which
  /// becomes the previous one; returns that wrapped change. A change that is
  /// not finite (a NaN or infinite reading, now or before) is returned but
  /// not added, and only a finite heading becomes the previous one.
  double advance(double heading_rad);
  /// The angle turned if the robot now stood at `heading_rad`, without
  /// taking it as the previous heading.
  double angleAt(double heading_rad) const;

  double previous_heading_rad = 0.0;
  double accumulated_angle_rad = 0.0;
};

}  // namespace libvela::motion
