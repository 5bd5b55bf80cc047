#pragma once

#include <optional>
#include <utility>
#include <vector>

namespace libvela::motion {

/// What a SplineMotion is to do. The motion keeps its own copy.
struct SplineMotionConfig {
  /// (x, y) of the points the path runs through after the start position,
  /// in order, in the start frame: x along the heading at start, y to its
  /// left. At least one is needed.
  std::vector<std::pair<double, double>> waypoints_m;
  /// When not empty: the heading to hold at each waypoint, relative to the
  /// heading at start, one per waypoint.
  std::vector<double> headings_rad;
  /// Share of the linear speed limit; clamped into [0.01, 1.0] by the motion.
  double speed_scale = 1.0;
  /// Heading to reach at the end of the path, relative to the heading at
  /// start; used only when headings_rad is empty. Without either, the
  /// heading follows the path's direction.
  std::optional<double> final_heading_rad;
};

}  // namespace libvela::motion
