#pragma once

#include <array>
#include <cstdint>

namespace libvela::drive {

/// The drive's gyro. Drive::update picks one rate by yaw_axis (1 = x,
/// 2 = y, anything else = z) and multiplies it by yaw_scale.
class Imu {
 public:
  virtual ~Imu() = default;

  /// A fresh reading of the three rates (x, y, z) in the sensor's units.
  virtual std::array<float, 3> readGyro() = 0;

  std::int32_t yaw_axis = 0;
  float yaw_scale = 1.0f;
};

}  // namespace libvela::drive
