#pragma once

#include "chassis_velocity.hpp"
#include "drive_result.hpp"
#include "imu.hpp"
#include "kinematics.hpp"
#include "velocity_pid.hpp"

namespace libvela::drive {

/// The drive's chassis velocity loop.
///
/// Motions call setVelocity() and then update(dt) once per cycle; update()
/// reads the gyro, runs one VelocityPid per axis against the kinematics'
/// measured velocity (the gyro rate for wz) and applies the result through
/// the kinematics. The kinematics and the IMU are referenced, not owned, and
/// must outlive the drive.
class Drive {
 public:
  Drive(IKinematics& kinematics, Imu& imu, const VelocityPid& vx_pid = {}, const VelocityPid& vy_pid = {},
        const VelocityPid& wz_pid = {});

  void setVelocity(const ChassisVelocity& velocity);
  /// One cycle of the velocity loop; dt is not checked.
  DriveResult update(double dt);
  /// Zeroes the target, resets the three loops, then stops the wheels.
  void hardStop();
  void resetVelocityPids();
  /// The kinematics' estimate with wz replaced by the last gyro yaw rate.
  ChassisVelocity estimateVelocity() const;

  IKinematics* kinematics;
  ChassisVelocity target_velocity;
  Imu* imu;
  VelocityPid vx_pid;
  VelocityPid vy_pid;
  VelocityPid wz_pid;
  /// Gyro yaw rate (rad/s) read by the last update().
  float measured_wz_radps = 0.0f;
};

}  // namespace libvela::drive
