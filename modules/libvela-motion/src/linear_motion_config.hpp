#pragma once

#include <cstdint>

namespace libvela::motion {

/// The chassis axis a LinearMotion drives along and commands.
enum class LinearAxis : std::int32_t {
  Forward = 0,
  Lateral = 1,
};

/// What a LinearMotion is to do. The motion keeps its own copy.
struct LinearMotionConfig {
  LinearAxis axis = LinearAxis::Forward;
  /// Signed distance along the axis, measured in the frame of
  /// target_heading_rad; negative drives backwards or to the other side.
  double distance_m = 0.0;
  /// Share of the axis speed limit; clamped into [0.01, 1.0] by the motion.
  double speed_scale = 1.0;
  /// Heading to hold; also the direction the distance is measured along.
  double target_heading_rad = 0.0;
  /// False when an outside until-condition ends the motion (speed mode).
  bool has_distance_target = true;
};

}  // namespace libvela::motion
