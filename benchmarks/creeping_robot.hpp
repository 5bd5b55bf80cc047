#pragma once

// The robot the motion benchmarks run a motion against: the scripted test
// doubles, with the odometry creeping along by the applied commands so that
// the motion's filters and controllers see changing inputs.

#include "drive.hpp"
#include "fake_platform.hpp"
#include "motion_context.hpp"
#include "unified_motion_pid_config.hpp"

namespace libvela::benchmarking {

class CreepingRobot {
 public:
  CreepingRobot() {
    kinematics.commands.reserve(kCommandsKept);
    pid_config.linear = {1.0, 1.0, 0.0};
    pid_config.lateral = {0.5, 1.0, 0.0};
    odometry.on_update = [this](double dt) {
      x_m += kinematics.last_command.vx_mps * dt;
      y_m += kinematics.last_command.vy_mps * dt;
      odometry.pose.x_m = static_cast<float>(x_m);
      odometry.pose.y_m = static_cast<float>(y_m);
      odometry.heading = 0.001 * (x_m + y_m);
    };
  }
  CreepingRobot(const CreepingRobot&) = delete;
  CreepingRobot& operator=(const CreepingRobot&) = delete;

  /// Call once per timed cycle. The fake kinematics keeps every command;
  /// clearing it now and then keeps its memory bounded without a pause in
  /// the timing.
  void afterCycle() {
    if (++commands_ == kCommandsKept) {
      kinematics.commands.clear();
      commands_ = 0;
    }
  }

  testing::FakeOdometry odometry;
  testing::FakeKinematics kinematics;
  testing::FakeImu imu;
  drive::Drive drive{kinematics, imu};
  /// Default gains; forward limits {1, 1, 0}, lateral {0.5, 1, 0}.
  motion::UnifiedMotionPidConfig pid_config;
  motion::MotionContext context{drive, odometry, pid_config};
  double x_m = 0.0;
  double y_m = 0.0;

 private:
  static constexpr int kCommandsKept = 4096;
  int commands_ = 0;
};

}  // namespace libvela::benchmarking
