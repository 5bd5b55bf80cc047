#pragma once

#include "odometry_pose.hpp"

namespace libvela::odometry {

/// Pose and heading source of the motions. Only update() advances the
/// estimate; the three headings describe one angle and agree modulo 2π.
class IOdometry {
 public:
  virtual ~IOdometry() = default;

  /// Advances the estimate by dt seconds.
  virtual void update(double dt) = 0;
  virtual OdometryPose getPose() const = 0;
  /// Current heading in radians.
  virtual double getHeading() const = 0;
  /// Current heading in radians, possibly unwrapped.
  virtual double getAbsoluteHeading() const = 0;
};

}  // namespace libvela::odometry
