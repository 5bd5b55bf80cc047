#pragma once

// Scripted stand-ins for the odometry, kinematics and IMU, for tests.
//
// Each double answers from a script (consumed front first, one entry per
// call) and falls back to a fixed value once the script is empty. Every call
// is recorded, in order, in a CallLog that several doubles may share, so a
// test can check the order of calls across the drive and the odometry.

#include <array>
#include <cmath>
#include <cstddef>
#include <deque>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "chassis_velocity.hpp"
#include "drive.hpp"
#include "drive_result.hpp"
#include "imu.hpp"
#include "kinematics.hpp"
#include "odometry.hpp"

namespace libvela::testing {

enum class CallKind {
  OdometryUpdate,
  OdometryGetPose,
  OdometryGetHeading,
  OdometryGetAbsoluteHeading,
  KinematicsApplyCommand,
  KinematicsEstimateVelocity,
  KinematicsHardStop,
  ImuReadGyro,
};

// Readable call kinds in GoogleTest failure messages.
inline void PrintTo(CallKind kind, std::ostream* os) {
  switch (kind) {
    case CallKind::OdometryUpdate: *os << "OdometryUpdate"; return;
    case CallKind::OdometryGetPose: *os << "OdometryGetPose"; return;
    case CallKind::OdometryGetHeading: *os << "OdometryGetHeading"; return;
    case CallKind::OdometryGetAbsoluteHeading: *os << "OdometryGetAbsoluteHeading"; return;
    case CallKind::KinematicsApplyCommand: *os << "KinematicsApplyCommand"; return;
    case CallKind::KinematicsEstimateVelocity: *os << "KinematicsEstimateVelocity"; return;
    case CallKind::KinematicsHardStop: *os << "KinematicsHardStop"; return;
    case CallKind::ImuReadGyro: *os << "ImuReadGyro"; return;
  }
  *os << "CallKind(" << static_cast<int>(kind) << ")";
}

/// One recorded call; `args` holds its numeric arguments (dt, or vx, vy, wz
/// and dt for applyCommand), unused slots 0.
struct Call {
  CallKind kind;
  std::array<double, 4> args{};
};

/// Ordered record of the calls made on the doubles that share it. Reserve
/// ahead when a test counts allocations.
struct CallLog {
  std::vector<Call> calls;

  void record(CallKind kind, std::array<double, 4> args = {}) { calls.push_back(Call{kind, args}); }
  std::size_t count(CallKind kind) const {
    std::size_t n = 0;
    for (const Call& call : calls) {
      n += call.kind == kind ? 1 : 0;
    }
    return n;
  }
  std::vector<CallKind> kinds() const {
    std::vector<CallKind> out;
    for (const Call& call : calls) {
      out.push_back(call.kind);
    }
    return out;
  }
  void clear() { calls.clear(); }
};

template <typename T>
T nextFrom(std::deque<T>& script, const T& fallback) {
  if (script.empty()) {
    return fallback;
  }
  T value = script.front();
  script.pop_front();
  return value;
}

class FakeOdometry : public odometry::IOdometry {
 public:
  explicit FakeOdometry(CallLog* log = nullptr) : log_(log) {}

  void update(double dt) override {
    record(CallKind::OdometryUpdate, {dt});
    if (on_update) {
      on_update(dt);
    }
  }
  odometry::OdometryPose getPose() const override {
    record(CallKind::OdometryGetPose);
    failIfAsked();
    return nextFrom(pose_script, pose);
  }
  double getHeading() const override {
    record(CallKind::OdometryGetHeading);
    failIfAsked();
    return nextFrom(heading_script, heading);
  }
  double getAbsoluteHeading() const override {
    record(CallKind::OdometryGetAbsoluteHeading);
    failIfAsked();
    return nextFrom(absolute_heading_script, absolute_heading);
  }

  odometry::OdometryPose pose;
  double heading = 0.0;
  double absolute_heading = 0.0;
  mutable std::deque<odometry::OdometryPose> pose_script;
  mutable std::deque<double> heading_script;
  mutable std::deque<double> absolute_heading_script;
  /// The next this many reads (of the pose or either heading) throw
  /// std::runtime_error, after they are recorded: an odometry that fails.
  mutable int failing_reads = 0;
  /// Runs on every update(dt), after it is recorded: lets a test move the
  /// robot, e.g. by integrating the last command.
  std::function<void(double)> on_update;

 private:
  void record(CallKind kind, std::array<double, 4> args = {}) const {
    if (log_ != nullptr) {
      log_->record(kind, args);
    }
  }
  void failIfAsked() const {
    if (failing_reads > 0) {
      --failing_reads;
      throw std::runtime_error("odometry read failed");
    }
  }
  CallLog* log_;
};

class FakeKinematics : public drive::IKinematics {
 public:
  explicit FakeKinematics(CallLog* log = nullptr) : log_(log) {}

  drive::DriveResult applyCommand(const drive::ChassisVelocity& command, double dt) override {
    record(CallKind::KinematicsApplyCommand, {command.vx_mps, command.vy_mps, command.wz_radps, dt});
    last_command = command;
    commands.push_back(command);
    drive::DriveResult result;
    result.saturated = nextFrom(saturated_script, saturated);
    return result;
  }
  drive::ChassisVelocity estimateVelocity() override {
    record(CallKind::KinematicsEstimateVelocity);
    return nextFrom(velocity_script, velocity);
  }
  void hardStop() override { record(CallKind::KinematicsHardStop); }

  drive::ChassisVelocity velocity;
  std::deque<drive::ChassisVelocity> velocity_script;
  bool saturated = false;
  std::deque<bool> saturated_script;
  drive::ChassisVelocity last_command;
  /// Every applied command, in order. Reserve ahead when counting allocations.
  std::vector<drive::ChassisVelocity> commands;

 private:
  void record(CallKind kind, std::array<double, 4> args = {}) {
    if (log_ != nullptr) {
      log_->record(kind, args);
    }
  }
  CallLog* log_;
};

class FakeImu : public drive::Imu {
 public:
  explicit FakeImu(CallLog* log = nullptr) : log_(log) {}

  std::array<float, 3> readGyro() override {
    if (log_ != nullptr) {
      log_->record(CallKind::ImuReadGyro);
    }
    return nextFrom(rates_script, rates);
  }

  std::array<float, 3> rates{0.0f, 0.0f, 0.0f};
  std::deque<std::array<float, 3>> rates_script;

 private:
  CallLog* log_;
};

/// A default Drive on fake kinematics and IMU, and a fake odometry, all
/// recording into one log: the robot a motion test runs against.
struct FakeRobot {
  /// From the pose given, lets the odometry follow the command that the
  /// kinematics applied in the previous cycle, as an ideal base would: it
  /// moves along its own axes and turns by the yaw rate. The heading and the
  /// absolute heading report the same angle, never wrapped.
  void closeTheLoop(double x_m = 0.0, double y_m = 0.0, double heading_rad = 0.0) {
    plant_x_m = x_m;
    plant_y_m = y_m;
    plant_heading_rad = heading_rad;
    showPlant();
    odometry.on_update = [this](double dt) {
      const drive::ChassisVelocity& command = kinematics.last_command;
      const double c = std::cos(plant_heading_rad);
      const double s = std::sin(plant_heading_rad);
      plant_x_m += (command.vx_mps * c - command.vy_mps * s) * dt;
      plant_y_m += (command.vx_mps * s + command.vy_mps * c) * dt;
      plant_heading_rad += command.wz_radps * dt;
      showPlant();
    };
  }

  CallLog log;
  FakeOdometry odometry{&log};
  FakeKinematics kinematics{&log};
  FakeImu imu{&log};
  drive::Drive drive{kinematics, imu};
  /// The ideal base's own pose, in double precision, once closeTheLoop ran.
  double plant_x_m = 0.0;
  double plant_y_m = 0.0;
  double plant_heading_rad = 0.0;

 private:
  void showPlant() {
    odometry.heading = plant_heading_rad;
    odometry.absolute_heading = plant_heading_rad;
    odometry.pose = odometry::OdometryPose{static_cast<float>(plant_x_m), static_cast<float>(plant_y_m), 0.0f,
                                           static_cast<float>(plant_heading_rad)};
  }
};

}  // namespace libvela::testing
