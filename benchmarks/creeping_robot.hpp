#pragma once

// The robot the motion benchmarks run against: the scripted test doubles,
// without a call log (which would grow), moving along the command that the
// kinematics applied last, so a motion's filter, profile and PIDs see
// changing inputs from cycle to cycle.

#include "drive.hpp"
#include "fake_platform.hpp"

namespace libvela::benchmarks {

struct CreepingRobot {
  /// The fake kinematics keeps every command; a benchmark clears them every
  /// this many cycles, which stays within the room reserved here.
  static constexpr int kCommandsKept = 4096;

  CreepingRobot() {
    kinematics.commands.reserve(kCommandsKept);
    odometry.on_update = [this](double dt) {
      x_m += kinematics.last_command.vx_mps * dt;
      y_m += kinematics.last_command.vy_mps * dt;
      odometry.pose.x_m = static_cast<float>(x_m);
      odometry.pose.y_m = static_cast<float>(y_m);
      odometry.heading = 0.001 * (x_m + y_m);
      odometry.absolute_heading = odometry.heading;
    };
  }
  CreepingRobot(const CreepingRobot&) = delete;
  CreepingRobot& operator=(const CreepingRobot&) = delete;

  testing::FakeOdometry odometry;
  testing::FakeKinematics kinematics;
  testing::FakeImu imu;
  drive::Drive drive{kinematics, imu};
  double x_m = 0.0;
  double y_m = 0.0;
};

}  // namespace libvela::benchmarks
