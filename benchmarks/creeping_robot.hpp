#pragma once

// The robot the motion benchmarks run a motion against: the scripted test
// doubles, without a call log (which would grow), moving by the command that
// the kinematics applied last, so that a motion's filters, profile and PIDs
// see changing inputs from cycle to cycle.

#include "drive.hpp"
#include "fake_platform.hpp"
#include "motion_context.hpp"
#include "unified_motion_pid_config.hpp"

namespace libvela::benchmarking {

class CreepingRobot {
 public:
  /// The fake kinematics keeps every command; afterCycle() clears them every
  /// this many cycles, which stays within the room reserved here.
  static constexpr int kCommandsKept = 4096;

  CreepingRobot() {
    kinematics.commands.reserve(kCommandsKept);
    pid_config.linear = {1.0, 1.0, 0.0};
    pid_config.lateral = {0.5, 1.0, 0.0};
    pid_config.angular = {2.0, 4.0, 0.0};
    odometry.on_update = [this](double dt) {
      const drive::ChassisVelocity& command = kinematics.last_command;
      x_m += command.vx_mps * dt;
      y_m += command.vy_mps * dt;
      // Turning at half the commanded rate, the robot lags its profile; a
      // small drift with the travel gives the heading holds work to do.
      turned_rad += 0.5 * command.wz_radps * dt;
      const double heading_rad = turned_rad + 0.001 * (x_m + y_m);
      odometry.pose.x_m = static_cast<float>(x_m);
      odometry.pose.y_m = static_cast<float>(y_m);
      odometry.pose.heading_rad = static_cast<float>(heading_rad);
      odometry.heading = heading_rad;
      odometry.absolute_heading = heading_rad;
    };
  }
  CreepingRobot(const CreepingRobot&) = delete;
  CreepingRobot& operator=(const CreepingRobot&) = delete;

  /// Call once per timed cycle: clears the kept commands now and then,
  /// which bounds their memory without a pause in the timing. Returns true
  /// on the cycles that cleared them.
  bool afterCycle() {
    if (++commands_ == kCommandsKept) {
      kinematics.commands.clear();
      commands_ = 0;
      return true;
    }
    return false;
  }

  testing::FakeOdometry odometry;
  testing::FakeKinematics kinematics;
  testing::FakeImu imu;
  drive::Drive drive{kinematics, imu};
  /// Default gains; forward limits {1, 1, 0}, lateral {0.5, 1, 0}, angular {2, 4, 0}.
  motion::UnifiedMotionPidConfig pid_config;
  motion::MotionContext context{drive, odometry, pid_config};
  double x_m = 0.0;
  double y_m = 0.0;
  double turned_rad = 0.0;

 private:
  int commands_ = 0;
};

}  // namespace libvela::benchmarking
