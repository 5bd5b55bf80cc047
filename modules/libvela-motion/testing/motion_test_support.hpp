#pragma once

// What the C++ tests of the motions share: the call sequences of one cycle
// on the fake robot, and small checks and drivers built on GoogleTest.

#include <vector>

#include <gtest/gtest.h>

#include "chassis_velocity.hpp"
#include "fake_platform.hpp"
#include "motion.hpp"
#include "odometry_pose.hpp"

namespace libvela::testing {

/// The odometry calls of a cycle that measures: advanced before it is read.
inline const std::vector<CallKind> kOdometryReads = {CallKind::OdometryUpdate, CallKind::OdometryGetPose,
                                                     CallKind::OdometryGetHeading};
/// One Drive::update: it reads the gyro, measures, then applies.
inline const std::vector<CallKind> kDriveUpdate = {CallKind::ImuReadGyro, CallKind::KinematicsEstimateVelocity,
                                                   CallKind::KinematicsApplyCommand};

inline std::vector<CallKind> concat(std::vector<CallKind> first, const std::vector<CallKind>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

inline odometry::OdometryPose poseAt(float x_m, float y_m) { return odometry::OdometryPose{x_m, y_m, 0.0f, 0.0f}; }

inline void expectVelocity(const drive::ChassisVelocity& actual, double vx, double vy, double wz) {
  EXPECT_NEAR(actual.vx_mps, vx, 1e-12);
  EXPECT_NEAR(actual.vy_mps, vy, 1e-12);
  EXPECT_NEAR(actual.wz_radps, wz, 1e-12);
}

/// Updates until the motion finishes, at most max_cycles times; returns the
/// number of updates.
inline int runToCompletion(motion::Motion& motion, double dt = 0.02, int max_cycles = 3000) {
  int cycles = 0;
  while (!motion.isFinished() && cycles < max_cycles) {
    motion.update(dt);
    ++cycles;
  }
  return cycles;
}

}  // namespace libvela::testing
