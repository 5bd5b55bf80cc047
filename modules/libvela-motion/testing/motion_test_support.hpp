#pragma once

// What the C++ tests of the motions share: the call sequences of one cycle
// on the fake robot, and small checks and drivers built on GoogleTest.

#include <cmath>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "chassis_velocity.hpp"
#include "fake_platform.hpp"
#include "motion.hpp"
#include "odometry_pose.hpp"

namespace libvela::drive {

// Readable velocities in GoogleTest failure messages.
inline void PrintTo(const ChassisVelocity& velocity, std::ostream* os) {
  *os << "(" << velocity.vx_mps << ", " << velocity.vy_mps << ", " << velocity.wz_radps << ")";
}

}  // namespace libvela::drive

namespace libvela::testing {

inline constexpr double kDt = 0.02;
inline constexpr double kTight = 1e-12;
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

/// The calls of one Drive::update that commands: it reads the gyro,
/// measures, then applies.
inline const std::vector<CallKind> kDriveUpdate = {CallKind::ImuReadGyro, CallKind::KinematicsEstimateVelocity,
                                                   CallKind::KinematicsApplyCommand};
/// The odometry calls of a cycle that measures pose and heading: advanced
/// before it is read.
inline const std::vector<CallKind> kOdometryReads = {CallKind::OdometryUpdate, CallKind::OdometryGetPose,
                                                     CallKind::OdometryGetHeading};

/// `first`, then `second`: for spelling out the expected calls of a cycle.
inline std::vector<CallKind> concat(std::vector<CallKind> first, const std::vector<CallKind>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

/// What the BEMF guard's message says after the caller's name.
inline const std::string kBemfSuffix =
    ": BEMF is disabled (speed mode active). Distance/angle-based termination is unavailable. Provide an "
    "explicit until-condition instead.";

inline odometry::OdometryPose poseAt(float x_m, float y_m, float heading_rad = 0.0f) {
  return odometry::OdometryPose{x_m, y_m, 0.0f, heading_rad};
}

inline void expectVelocity(const drive::ChassisVelocity& actual, double vx, double vy, double wz) {
  EXPECT_NEAR(actual.vx_mps, vx, kTight);
  EXPECT_NEAR(actual.vy_mps, vy, kTight);
  EXPECT_NEAR(actual.wz_radps, wz, kTight);
}

/// Updates until the motion finishes, at most max_cycles times; returns the
/// number of updates.
inline int runToCompletion(motion::Motion& motion, double dt = kDt, int max_cycles = 3000) {
  int cycles = 0;
  while (!motion.isFinished() && cycles < max_cycles) {
    motion.update(dt);
    ++cycles;
  }
  return cycles;
}

/// Every way of starting (start, the lazy start in update, startWarm)
/// throws std::invalid_argument with `message`.
template <typename Motion>
void expectEveryStartRefuses(Motion& motion, const std::string& message) {
  const std::vector<void (*)(Motion&)> starts = {
      [](Motion& m) { m.start(); },
      [](Motion& m) { m.update(kDt); },
      [](Motion& m) { m.startWarm(0.0, 0.5); },
  };
  for (const auto& start : starts) {
    try {
      start(motion);
      ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), message);
    }
  }
}

/// startWarm with an initial velocity that is NaN or infinite throws
/// std::invalid_argument "<motion_name>: <field> must be finite (got ...)"
/// before it reads or commands anything, and leaves a finished motion
/// finished.
template <typename Motion>
void expectWarmStartRefusesNonFiniteVelocity(Motion& motion, const CallLog& log, const std::string& motion_name,
                                             const std::string& field) {
  ASSERT_TRUE(motion.isFinished());
  const std::size_t calls = log.calls.size();
  for (const auto& [velocity, text] : {std::pair{kNaN, "nan"}, std::pair{kInf, "inf"}, std::pair{-kInf, "-inf"}}) {
    try {
      motion.startWarm(0.0, velocity);
      ADD_FAILURE() << "no exception for " << text;
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), motion_name + ": " + field + " must be finite (got " + text + ")");
    }
    EXPECT_TRUE(motion.isFinished());
  }
  EXPECT_EQ(log.calls.size(), calls);
}

/// A finished motion holds the drive at zero on every update, running the
/// drive only on a usable dt and reading no odometry.
template <typename Motion>
void expectFinishedHold(Motion& motion, FakeRobot& robot) {
  for (const double dt : {kDt, 0.0, -kDt, kNaN, kInf}) {
    robot.log.clear();
    robot.drive.setVelocity(drive::ChassisVelocity{1.0, 1.0, 1.0});
    motion.update(dt);
    EXPECT_EQ(robot.log.kinds(), dt == kDt ? kDriveUpdate : std::vector<CallKind>{}) << "dt " << dt;
    expectVelocity(robot.drive.target_velocity, 0.0, 0.0, 0.0);
  }
}

}  // namespace libvela::testing
