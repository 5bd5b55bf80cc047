#pragma once

#include "chassis_velocity.hpp"
#include "drive_result.hpp"

namespace libvela::drive {

/// The wheel kinematics of a drive: turns a chassis command into motor
/// commands and reports the measured chassis velocity.
class IKinematics {
 public:
  virtual ~IKinematics() = default;

  /// Drives the wheels with `command` for `dt` seconds; `saturated` in the
  /// result tells whether the command had to be limited.
  virtual DriveResult applyCommand(const ChassisVelocity& command, double dt) = 0;
  /// Measured chassis velocity (the drive replaces wz by the gyro rate).
  virtual ChassisVelocity estimateVelocity() = 0;
  /// Stops the wheels at once.
  virtual void hardStop() = 0;
};

}  // namespace libvela::drive
