#pragma once

#include <array>

#include "chassis_velocity.hpp"
#include "drive_result.hpp"
#include "imu.hpp"
#include "kinematics.hpp"
#include "odometry.hpp"

namespace libvela::sim {

/// Physical parameters of the simulated base.
struct SimulatedBaseConfig {
  /// Half the wheelbase plus half the track (m): the lever arm through which
  /// a turn rate shows in each wheel's speed.
  double wheel_lever_arm_m = 0.3;
  /// Largest rim speed a wheel can reach (m/s); faster commands are scaled down.
  double max_wheel_speed_mps = 1.0;
  /// Time constant (s) of the first-order lag with which each wheel follows
  /// its command; 0 follows at once.
  double lag_time_constant_s = 0.05;
};

/// Rim speeds (m/s) of the four mecanum wheels: front left, front right,
/// rear left, rear right.
using WheelSpeeds = std::array<double, 4>;

/// Wheel speeds that realise a body-frame chassis velocity.
WheelSpeeds wheelSpeedsFor(const drive::ChassisVelocity& velocity, double wheel_lever_arm_m);
/// The body-frame chassis velocity that wheel speeds produce.
drive::ChassisVelocity chassisVelocityOf(const WheelSpeeds& wheels, double wheel_lever_arm_m);

class SimulatedBase;

/// The base's wheels as the drive sees them.
class SimKinematics final : public drive::IKinematics {
 public:
  explicit SimKinematics(SimulatedBase& base) : base_(&base) {}

  drive::DriveResult applyCommand(const drive::ChassisVelocity& command, double dt) override;
  drive::ChassisVelocity estimateVelocity() override;
  void hardStop() override;

 private:
  SimulatedBase* base_;
};

/// A gyro reporting the base's yaw rate on its z axis, in rad/s.
class SimGyro final : public drive::Imu {
 public:
  explicit SimGyro(const SimulatedBase& base) : base_(&base) {}

  std::array<float, 3> readGyro() override;

 private:
  const SimulatedBase* base_;
};

/// An exact odometry: update() takes the base's true pose as the estimate.
class SimOdometry final : public odometry::IOdometry {
 public:
  explicit SimOdometry(const SimulatedBase& base) : base_(&base) {}

  void update(double dt) override;
  odometry::OdometryPose getPose() const override;
  /// Heading wrapped into [-π, π].
  double getHeading() const override;
  /// Heading as integrated, never wrapped.
  double getAbsoluteHeading() const override;

 private:
  const SimulatedBase* base_;
  double x_m_ = 0.0;
  double y_m_ = 0.0;
  double heading_rad_ = 0.0;
};

/// A holonomic base with four mecanum wheels on a flat floor, without noise
/// or slip.
///
/// Hand `kinematics` and `gyro` to a Drive and `odometry` to the motions.
/// Each applied command is limited to the wheel speed limit (all four wheels
/// scaled together), followed with a first-order lag for dt seconds, and the
/// resulting body velocity is integrated into the pose. The base starts at
/// rest at the origin with heading 0. It is neither copyable nor movable:
/// its three faces refer to it.
class SimulatedBase {
 public:
  explicit SimulatedBase(const SimulatedBaseConfig& config = {});

  SimulatedBase(const SimulatedBase&) = delete;
  SimulatedBase& operator=(const SimulatedBase&) = delete;

  /// Drives the wheels with `command` for dt seconds (nothing moves when dt
  /// is not positive) and reports the limited wheel commands.
  drive::DriveResult applyCommand(const drive::ChassisVelocity& command, double dt);
  /// Stops every wheel at once.
  void stopWheels();

  drive::ChassisVelocity bodyVelocity() const;
  const WheelSpeeds& wheelSpeeds() const { return wheel_speeds_mps_; }
  double x() const { return x_m_; }
  double y() const { return y_m_; }
  double heading() const { return heading_rad_; }
  const SimulatedBaseConfig& config() const { return config_; }

 private:
  SimulatedBaseConfig config_;
  WheelSpeeds wheel_speeds_mps_{};
  double x_m_ = 0.0;
  double y_m_ = 0.0;
  double heading_rad_ = 0.0;

 public:
  SimKinematics kinematics{*this};
  SimGyro gyro{*this};
  SimOdometry odometry{*this};
};

}  // namespace libvela::sim
