#pragma once

namespace libvela::odometry {

/// Pose estimate of the base in the odometry's fixed frame.
struct OdometryPose {
  float x_m = 0.0f;
  float y_m = 0.0f;
  float z_m = 0.0f;
  float heading_rad = 0.0f;
};

}  // namespace libvela::odometry
