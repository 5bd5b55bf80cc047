/*
 * Checks SplineMotion on the FakeRobot harness: each test builds a motion from waypoints given in
 * the start pose's frame, optional per-waypoint headings or a final heading, runs update cycles
 * and checks the logged calls, the commanded chassis velocity and the telemetry record of each
 * cycle. Start runs once, lazily on the first update if not called: it reads the pose and absolute
 * heading, validates the config, builds the path and resets the drive's vx PID. Each commanded
 * cycle reads odometry, finds progress and cross-track along the path, drives a ProfiledPid along
 * the arc length and a heading PID toward an interpolated reference, then updates the drive.
 * Arrival, unusable dt, derating, allocations and heading glitches each get their own tests.
 */
#include "spline_motion.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "allocation_counter.hpp"
#include "angle_wrap.hpp"
#include "command_guard.hpp"
#include "drive.hpp"
#include "drive_switches.hpp"
#include "fake_platform.hpp"
#include "log_capture.hpp"
#include "motion_test_support.hpp"
#include "pid_controller.hpp"
#include "profiled_pid.hpp"

namespace {

namespace fakes = libvela::testing;
using fakes::CallKind;
using fakes::concat;
using fakes::expectVelocity;
using fakes::kDriveUpdate;
using fakes::kDt;
using fakes::kInf;
using fakes::kNaN;
using fakes::kOdometryReads;
using fakes::kTight;
using fakes::poseAt;
using fakes::runToCompletion;
using libvela::drive::ChassisVelocity;
using libvela::motion::AxisConstraints;
using libvela::motion::kPi;
using libvela::motion::kTwoPi;
using libvela::motion::SplineMotion;
using libvela::motion::SplineMotionConfig;
using libvela::motion::SplineMotionTelemetry;
using libvela::odometry::OdometryPose;
using Waypoints = std::vector<std::pair<double, double>>;


// The two odometry reads that start makes, once per motion.
const std::vector<CallKind> kStartReads = {CallKind::OdometryGetPose, CallKind::OdometryGetAbsoluteHeading};

// Without headings or a final heading the heading reference simply follows the path.
SplineMotionConfig path(Waypoints waypoints, std::vector<double> headings_rad = {},
                        std::optional<double> final_heading_rad = std::nullopt) {
  SplineMotionConfig config;
  config.waypoints_m = std::move(waypoints);
  config.headings_rad = std::move(headings_rad);
  config.final_heading_rad = final_heading_rad;
  return config;
}

// FakeRobot supplies the fake drive, odometry, kinematics, the call log and the fake plant the
// tests drive and inspect.
class SplineMotionTest : public ::testing::Test, protected fakes::FakeRobot {
 protected:
  // Unit linear limits: one cycle of kDt from rest puts the profile at velocity 0.02 and position
  // 0.0002, the numbers the first-cycle tests check.
  SplineMotionTest() { pid_config.linear = AxisConstraints{1.0, 1.0, 0.0}; }

  // Tests change pid_config after construction and expect the motion to see the change, so each
  // motion must not outlive the fixture.
  std::unique_ptr<SplineMotion> makeMotion(SplineMotionConfig config) {
    return std::make_unique<SplineMotion>(libvela::motion::MotionContext{drive, odometry, pid_config},
                                          std::move(config));
  }

  libvela::motion::UnifiedMotionPidConfig pid_config;
};

TEST_F(SplineMotionTest, FirstCycleAheadFollowsProfileAlongThePath) {
  // One waypoint: the path runs from the start pose to 1 m ahead.
  auto motion = makeMotion(path({{1.0, 0.0}}));

  motion->update(kDt);

  // Lazy start (start pose and heading), then one full cycle.
  EXPECT_EQ(log.kinds(), concat(concat(kStartReads, kOdometryReads), kDriveUpdate));
  // Profile (0.0002, 0.02); distance PID kp 2 on the error 0.0002.
  expectVelocity(drive.target_velocity, 0.0204, 0.0, 0.0);
  // One record per commanded cycle.
  ASSERT_EQ(motion->getTelemetry().size(), 1u);
  const SplineMotionTelemetry& record = motion->getTelemetry().front();
  // time_s accumulates the dt of each recorded cycle, so after one cycle it equals that dt.
  EXPECT_EQ(record.time_s, kDt);
  EXPECT_EQ(record.dt, kDt);
  EXPECT_NEAR(record.arc_length_m, 0.0, kTight);
  EXPECT_NEAR(record.arc_target_m, 1.0, kTight);
  EXPECT_NEAR(record.cross_track_m, 0.0, kTight);
  // The raw odometry heading, compared exactly.
  EXPECT_EQ(record.heading_rad, 0.0);
  EXPECT_NEAR(record.target_heading_rad, 0.0, kTight);
  EXPECT_NEAR(record.heading_error_rad, 0.0, kTight);
  EXPECT_NEAR(record.filtered_velocity_mps, 0.0, kTight);
  EXPECT_NEAR(record.cmd_vx_mps, 0.0204, kTight);
  EXPECT_NEAR(record.cmd_vy_mps, 0.0, kTight);
  EXPECT_NEAR(record.cmd_wz_radps, 0.0, kTight);
  EXPECT_NEAR(record.setpoint_position_m, 0.0002, kTight);
  EXPECT_NEAR(record.setpoint_velocity_mps, 0.02, kTight);
  EXPECT_FALSE(record.saturated);
  EXPECT_FALSE(record.cross_track_exceeded);
}

TEST_F(SplineMotionTest, FirstCycleToTheSideTravelsSidewaysAndTurnsTowardsThePath) {
  // One waypoint 1 m to the left of the start pose.
  auto motion = makeMotion(path({{0.0, 1.0}}));
  EXPECT_EQ(motion->headingAt(0.5), 0.0);  // no path yet

  motion->update(kDt);

  // The path runs along +y of the start frame: travel at β = π/2 while the
  // robot still faces its start heading, and turn towards h0 + π/2.
  libvela::motion::PidController heading_reference(pid_config.heading);
  // A fresh controller on the same heading tuning gives the expected turn for a first-step error
  // of π/2.
  const double turn = heading_reference.calculate(kPi / 2, kDt);
  // The profile's 0.0204 lands entirely in vy, the direction of the path, because the robot still
  // faces along x.
  expectVelocity(drive.target_velocity, 0.0, 0.0204, turn);
  const SplineMotionTelemetry& record = motion->getTelemetry().front();
  EXPECT_NEAR(record.target_heading_rad, kPi / 2, kTight);
  EXPECT_NEAR(record.heading_error_rad, kPi / 2, kTight);
  EXPECT_NEAR(motion->headingAt(0.5), kPi / 2, kTight);
}

// Start pose and heading, the pose moved to before the first update, and the progress and
// cross-track expected there.
struct FrameCase {
  const char* name;
  Waypoints waypoints;
  double start_heading_rad;
  OdometryPose start;
  OdometryPose moved;
  double arc_length_m;
  double cross_track_m;
};

class SplineMotionFrameTest : public SplineMotionTest, public ::testing::WithParamInterface<FrameCase> {};

// Waypoints are given in the frame of the pose at start: x along the start
// heading, y to its left.
TEST_P(SplineMotionFrameTest, MeasuresProgressAndCrossTrackInTheStartFrame) {
  const FrameCase& c = GetParam();
  odometry.pose = c.start;
  // The absolute heading is the start heading plus a full turn, which shows that the target
  // heading comes from the unwrapped reading.
  odometry.absolute_heading = c.start_heading_rad + kTwoPi;
  odometry.heading = c.start_heading_rad;
  auto motion = makeMotion(path(c.waypoints));
  // Started at the start pose; the robot is moved only afterwards, so the first cycle measures the
  // move in the start frame.
  motion->start();
  odometry.pose = c.moved;

  motion->update(kDt);

  const SplineMotionTelemetry& record = motion->getTelemetry().front();
  EXPECT_NEAR(record.arc_length_m, c.arc_length_m, 1e-6);
  EXPECT_NEAR(record.cross_track_m, c.cross_track_m, 1e-6);
  // A straight path: the heading reference is the start heading as the
  // unwrapped reading gave it, and the robot, facing it, is commanded along
  // its own forward axis only (back towards the setpoint it ran ahead of).
  EXPECT_NEAR(record.target_heading_rad, c.start_heading_rad + kTwoPi, 1e-9);
  EXPECT_NEAR(record.heading_error_rad, 0.0, 1e-9);
  // The robot sits far ahead of the first setpoint at 0.0002, so the distance PID pushes backwards
  // along the path.
  EXPECT_LT(record.cmd_vx_mps, 0.0);
  EXPECT_NEAR(record.cmd_vy_mps, 0.0, 1e-9);
}

// Worked frames: for QuarterTurn the start heading turns x onto world +y, so the move (-0.25,
// +0.5) is 0.5 forward and 0.25 left; for HalfTurn x points to world -x, so (-0.25, +0.125) is
// 0.25 forward and 0.125 to the right.
INSTANTIATE_TEST_SUITE_P(
    Frames, SplineMotionFrameTest,
    ::testing::Values(FrameCase{"Origin", {{2.0, 0.0}}, 0.0, poseAt(0, 0), poseAt(0.5f, 0.25f), 0.5, 0.25},
                      FrameCase{"OffsetStart", {{2.0, 0.0}}, 0.0, poseAt(1, 2), poseAt(1.5f, 1.75f), 0.5, -0.25},
                      FrameCase{"QuarterTurn", {{2.0, 0.0}}, kPi / 2, poseAt(1, 2), poseAt(0.75f, 2.5f), 0.5, 0.25},
                      FrameCase{"HalfTurn", {{1.0, 0.0}}, kPi, poseAt(0, 0), poseAt(-0.25f, 0.125f), 0.25,
                                -0.125}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

TEST_F(SplineMotionTest, PathCurvingLeftRaisesTheHeadingAndSidestepsWhileItLags) {
  auto motion = makeMotion(path({{1.0, 0.0}, {2.0, 1.0}}));
  // With the loop closed the fake plant and odometry follow the commands, so the run can reach the
  // end.
  closeTheLoop();

  const int cycles = runToCompletion(*motion);

  ASSERT_TRUE(motion->isFinished()) << cycles;
  EXPECT_NEAR(plant_x_m, 2.0, pid_config.distance_tolerance_m);
  EXPECT_NEAR(plant_y_m, 1.0, pid_config.distance_tolerance_m);
  const auto& telemetry = motion->getTelemetry();
  EXPECT_NEAR(telemetry.front().target_heading_rad, 0.0, 1e-3);
  EXPECT_GT(telemetry.back().target_heading_rad, 0.5);
  // Counts cycles where the reference leads the heading by more than 0.01 rad while the command is
  // moving; in each, the sideways part must point left, towards the path.
  int lagging = 0;
  for (const SplineMotionTelemetry& record : telemetry) {
    const double lag = record.target_heading_rad - record.heading_rad;
    const double speed = std::hypot(record.cmd_vx_mps, record.cmd_vy_mps);
    if (lag > 0.01 && speed > 0.01) {
      EXPECT_GT(record.cmd_vy_mps, 0.0) << record.time_s;
      ++lagging;
    }
  }
  EXPECT_GT(lagging, 10);
  // Exactly one hard stop, at arrival.
  EXPECT_EQ(log.count(CallKind::KinematicsHardStop), 1u);
  // The completing cycle adds no record, so there is one record fewer than cycles run.
  EXPECT_EQ(telemetry.size(), static_cast<std::size_t>(cycles - 1));
}

// A config and samples of the heading reference along the path.
struct HeadingCase {
  const char* name;
  SplineMotionConfig config;
  // (share of the path length, expected reference)
  std::vector<std::pair<double, double>> samples;
};

class SplineMotionHeadingTest : public SplineMotionTest, public ::testing::WithParamInterface<HeadingCase> {};

TEST_P(SplineMotionHeadingTest, InterpolatesTheHeadingTableTheShortWay) {
  const HeadingCase& c = GetParam();
  auto motion = makeMotion(c.config);
  motion->start();
  motion->update(kDt);
  // arc_target_m is the full path length, so each sample sits at its share of it.
  const double L = motion->getTelemetry().front().arc_target_m;
  for (const auto& [share, expected] : c.samples) {
    EXPECT_NEAR(motion->headingAt(share * L), expected, 1e-9) << share;
  }
}

// Each table starts with 0 at arc 0: one heading of 1.2 gives 0.6 halfway and stays 1.2 at and
// past the end, and clamps to 0 before the start; a final heading acts as the last key only when
// no headings are given; per-waypoint keys at shares 1/3, 2/3 and 1 give 0.15 at 1/6 and 0 at 1/2.
INSTANTIATE_TEST_SUITE_P(
    Tables, SplineMotionHeadingTest,
    ::testing::Values(
        HeadingCase{"OneHeading", path({{1.0, 0.0}}, {1.2}),
                    {{-1.0, 0.0}, {0.0, 0.0}, {0.5, 0.6}, {1.0, 1.2}, {2.0, 1.2}}},
        HeadingCase{"FinalHeading", path({{1.0, 0.0}}, {}, 1.2), {{0.5, 0.6}, {1.0, 1.2}}},
        HeadingCase{"HeadingsWinOverFinal", path({{1.0, 0.0}}, {-0.4}, 1.2), {{0.5, -0.2}, {3.0, -0.4}}},
        // 3.0 then -3.0: halfway the reference is π, the shorter way, not 0.
        HeadingCase{"ShortWayRound", path({{1.0, 0.0}, {2.0, 0.0}}, {3.0, -3.0}),
                    {{0.5, 3.0}, {0.75, kPi}, {1.0, -3.0}}},
        // Beyond the last key the last value stands, unwrapped.
        HeadingCase{"UnwrappedBeyondTheEnd", path({{1.0, 0.0}, {2.0, 0.0}}, {3.0, 4.0}), {{1.0, 4.0}, {1.5, 4.0}}},
        HeadingCase{"PerWaypoint", path({{1.0, 0.0}, {2.0, 0.0}, {3.0, 0.0}}, {0.3, -0.3, 0.6}),
                    {{1.0 / 6.0, 0.15}, {1.0 / 3.0, 0.3}, {0.5, 0.0}, {2.0 / 3.0, -0.3}, {5.0 / 6.0, 0.15}}}),
    [](const ::testing::TestParamInfo<HeadingCase>& info) { return std::string(info.param.name); });

// The start heading is 0.5, so the table value 1.0 is added to it rather than taken as absolute.
TEST_F(SplineMotionTest, HeadingTableIsRelativeToTheStartHeading) {
  odometry.absolute_heading = 0.5;
  odometry.heading = 0.5;
  auto motion = makeMotion(path({{1.0, 0.0}}, {1.0}));

  motion->update(kDt);

  // The reference is taken at the profile's setpoint, 0.0002 m along.
  const SplineMotionTelemetry& record = motion->getTelemetry().front();
  // Reference 0.5 plus the table's 1.0 scaled by the setpoint's share of the path; the robot still
  // faces 0.5, so the error is that share alone.
  EXPECT_NEAR(record.target_heading_rad, 0.5 + 1.0 * 0.0002 / record.arc_target_m, kTight);
  EXPECT_NEAR(record.heading_error_rad, 0.0002 / record.arc_target_m, kTight);
}

TEST_F(SplineMotionTest, ArrivalNeedsTheToleranceAndASettledFilter) {
  auto motion = makeMotion(path({{1.0, 0.0}}));
  motion->start();
  // The robot never moves from 0.75 m, so progress stays a quarter short while the profile runs
  // on.
  odometry.pose = poseAt(0.75f, 0.0f);  // stuck a quarter short
  for (int cycle = 0; cycle < 40; ++cycle) {
    motion->update(kDt);
  }
  const SplineMotionTelemetry& last = motion->getTelemetry().back();
  // The filtered progress rate has settled below 0.02, so only the tolerance keeps the motion from
  // finishing.
  ASSERT_LT(std::abs(last.filtered_velocity_mps), 0.02);
  ASSERT_FALSE(motion->isFinished());
  const double remaining = last.arc_target_m - last.arc_length_m;
  ASSERT_NEAR(remaining, 0.25, 1e-6);

  // One step below the remainder: still not arrived.
  pid_config.distance_tolerance_m = std::nextafter(remaining, 0.0);
  motion->update(kDt);
  EXPECT_FALSE(motion->isFinished());

  // The tolerance is read at each cycle; the remainder exactly at it passes.
  pid_config.distance_tolerance_m = remaining;
  log.clear();
  motion->update(kDt);
  EXPECT_TRUE(motion->isFinished());
  // The completing cycle reads odometry, hard-stops the kinematics, then updates the drive with
  // the zero command.
  EXPECT_EQ(log.kinds(), concat(concat(kOdometryReads, {CallKind::KinematicsHardStop}), kDriveUpdate));
  expectVelocity(kinematics.last_command, 0.0, 0.0, 0.0);
  // 40 stuck cycles plus the one just outside the tolerance; the completing cycle adds no record.
  EXPECT_EQ(motion->getTelemetry().size(), 41u);
}

// A robot that jumps onto the end and stops there finishes on the first
// cycle whose filtered progress rate is strictly below 0.02 m/s.
TEST_F(SplineMotionTest, ArrivalWaitsForTheFilteredRateToSettle) {
  auto motion = makeMotion(path({{0.5, 0.0}}));
  motion->start();
  // The robot appears at the end at once, so progress jumps to the full length on the first cycle.
  odometry.pose = poseAt(0.5f, 0.0f);

  runToCompletion(*motion);

  ASSERT_TRUE(motion->isFinished());
  const SplineMotionTelemetry& last = motion->getTelemetry().back();
  EXPECT_NEAR(last.arc_length_m, last.arc_target_m, 1e-9);
  // The last record still has a rate of at least 0.02; the completing cycle's value, 0.7 times it,
  // is the first below.
  EXPECT_GE(std::abs(last.filtered_velocity_mps), 0.02);
  EXPECT_LT(0.7 * std::abs(last.filtered_velocity_mps), 0.02);
  EXPECT_LT(motion->getTelemetry().size(), 30u);  // long before the profile ends
}

TEST_F(SplineMotionTest, SettledProfileFinishesOnTheThirtiethCycleInARow) {
  auto motion = makeMotion(path({{0.5, 0.0}}));
  motion->start();  // the robot never moves
  // Mirrors the settled test: setpoint within tolerance of the end and setpoint velocity below
  // 0.01.
  const auto settled = [&](const SplineMotionTelemetry& record) {
    return record.setpoint_position_m >= record.arc_target_m - pid_config.distance_tolerance_m &&
           std::abs(record.setpoint_velocity_mps) < 0.01;
  };

  int settled_cycles = 0;
  // Ten settled cycles in a row are not yet enough.
  while (settled_cycles < 10) {
    motion->update(kDt);
    ASSERT_FALSE(motion->isFinished());
    settled_cycles = settled(motion->getTelemetry().back()) ? settled_cycles + 1 : 0;
  }
  // One cycle that fails the test starts the count again.
  pid_config.distance_tolerance_m = -1.0;
  motion->update(kDt);
  pid_config.distance_tolerance_m = 0.01;
  // Cycles 1 to 29 of the new run are settled and not yet finished.
  for (int cycle = 1; cycle < 30; ++cycle) {
    motion->update(kDt);
    ASSERT_FALSE(motion->isFinished()) << cycle;
    ASSERT_TRUE(settled(motion->getTelemetry().back()));
  }
  const std::size_t records = motion->getTelemetry().size();
  log.clear();
  motion->update(kDt);

  EXPECT_TRUE(motion->isFinished());
  // The finishing cycle adds no record.
  EXPECT_EQ(motion->getTelemetry().size(), records);
  EXPECT_EQ(log.kinds(), concat(concat(kOdometryReads, {CallKind::KinematicsHardStop}), kDriveUpdate));
  EXPECT_NEAR(motion->getTelemetry().back().arc_length_m, 0.0, kTight);

  // Finished: hold at zero, driving only on a usable dt, reading no odometry.
  log.clear();
  // A stray velocity set on the drive is overwritten by the hold's zero command.
  drive.setVelocity(ChassisVelocity{1.0, 1.0, 1.0});
  motion->update(kDt);
  EXPECT_EQ(log.kinds(), kDriveUpdate);
  log.clear();
  motion->update(0.0);
  motion->update(kNaN);
  // A start once finished reads nothing either.
  motion->start();
  EXPECT_TRUE(log.calls.empty());
  expectVelocity(drive.target_velocity, 0.0, 0.0, 0.0);
  EXPECT_EQ(motion->getTelemetry().size(), records);
}

// A speed scale and the expected drop of progress per cycle after the backward jump.
struct FallBackCase {
  const char* name;
  double speed_scale;
  double step_back_m;  // 2 dt × the scaled speed limit
};

class SplineMotionFallBackTest : public SplineMotionTest, public ::testing::WithParamInterface<FallBackCase> {};

// A robot seen far behind its progress (a jump of the odometry) lowers the
// progress by at most twice the distance the speed limit allows per cycle.
TEST_P(SplineMotionFallBackTest, ProgressFallsBackByAtMostTwoCyclesAtTheSpeedLimit) {
  const FallBackCase& c = GetParam();
  SplineMotionConfig config = path({{2.0, 0.0}});
  config.speed_scale = c.speed_scale;
  auto motion = makeMotion(config);
  motion->start();
  // Forward moves of 0.25 m per cycle are taken in full, so progress reaches 1.0 m.
  for (const float x_m : {0.25f, 0.5f, 0.75f, 1.0f}) {
    odometry.pose = poseAt(x_m, 0.0f);
    motion->update(kDt);
  }
  ASSERT_NEAR(motion->getTelemetry().back().arc_length_m, 1.0, 1e-9);

  odometry.pose = poseAt(0.25f, 0.0f);
  for (int cycle = 0; cycle < 3; ++cycle) {
    motion->update(kDt);
  }

  const auto& telemetry = motion->getTelemetry();
  // Records 4 to 6 are the three cycles after the jump back; each drops progress by exactly the
  // step.
  for (std::size_t i = 4; i < 7; ++i) {
    EXPECT_NEAR(telemetry[i - 1].arc_length_m - telemetry[i].arc_length_m, c.step_back_m, kTight) << i;
  }
}

// With kDt 0.02 and limit 1: 2 * 0.02 * 1 = 0.04; a scale of 3 is capped at 1, and a scale of 0
// acts as 0.01, giving 0.0004.
INSTANTIATE_TEST_SUITE_P(SpeedScales, SplineMotionFallBackTest,
                         ::testing::Values(FallBackCase{"Full", 1.0, 0.04}, FallBackCase{"Half", 0.5, 0.02},
                                           FallBackCase{"AboveOne", 3.0, 0.04},
                                           FallBackCase{"ZeroIsOnePercent", 0.0, 0.0004}),
                         [](const ::testing::TestParamInfo<FallBackCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(SplineMotionTest, SpeedIsClampedToTheScaledLinearLimit) {
  // Velocity limit 0.8 m/s scaled by 0.5 caps the speed at 0.4.
  pid_config.linear = AxisConstraints{0.8, 2.0, 0.0};
  SplineMotionConfig config = path({{0.0, 20.0}});  // sideways, so the clamp shows in vy
  config.speed_scale = 0.5;
  auto motion = makeMotion(config);
  for (int cycle = 0; cycle < 100; ++cycle) {
    motion->update(kDt);  // the robot never moves, so the PID keeps pushing
  }
  for (const SplineMotionTelemetry& record : motion->getTelemetry()) {
    EXPECT_LE(std::hypot(record.cmd_vx_mps, record.cmd_vy_mps), 0.4 + kTight);
  }
  // The PID pushes the command up against the cap on the last cycle.
  EXPECT_NEAR(motion->getTelemetry().back().cmd_vy_mps, 0.4, kTight);
}

// Sideways offset of the robot, the cross-track expected and whether it must be flagged.
struct CrossTrackCase {
  const char* name;
  float y_m;
  double cross_track_m;
  bool exceeded;
};

class SplineMotionCrossTrackTest : public SplineMotionTest, public ::testing::WithParamInterface<CrossTrackCase> {};

TEST_P(SplineMotionCrossTrackTest, FlagsEveryCycleBeyondTheThreshold) {
  const CrossTrackCase& c = GetParam();
  fakes::ScopedLogCapture capture;  // logging stays off: nothing is written
  auto motion = makeMotion(path({{1.0, 0.0}}));
  motion->start();
  // The robot stays at the start of the path, offset sideways for all five cycles.
  odometry.pose = poseAt(0.0f, c.y_m);
  for (int cycle = 0; cycle < 5; ++cycle) {
    motion->update(kDt);
  }
  for (const SplineMotionTelemetry& record : motion->getTelemetry()) {
    EXPECT_NEAR(record.cross_track_m, c.cross_track_m, 1e-9);
    EXPECT_EQ(record.cross_track_exceeded, c.exceeded);
  }
  EXPECT_TRUE(capture.lines().empty());
}

// The threshold lies between 0.140625 and 0.15625 in magnitude, on either side; all offsets are
// exact in float, so the comparison sees them unrounded.
INSTANTIATE_TEST_SUITE_P(Offsets, SplineMotionCrossTrackTest,
                         ::testing::Values(CrossTrackCase{"LeftBeyond", 0.25f, 0.25, true},
                                           CrossTrackCase{"RightBeyond", -0.25f, -0.25, true},
                                           CrossTrackCase{"JustBeyond", 0.15625f, 0.15625, true},
                                           CrossTrackCase{"JustWithin", -0.140625f, -0.140625, false}),
                         [](const ::testing::TestParamInfo<CrossTrackCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(SplineMotionTest, UnusableDtDoesNothingWhileLoggingIsOff) {
  fakes::ScopedLogCapture capture;
  auto motion = makeMotion(path({{1.0, 0.0}}));
  motion->update(kDt);
  log.clear();
  // Reserved so that appending to the log could not itself count as an allocation.
  log.calls.reserve(64);
  // A sentinel velocity that any drive update would overwrite.
  drive.setVelocity(ChassisVelocity{9.0, 9.0, 9.0});

  fakes::AllocationCounter counter;
  for (const double dt : {0.0, -kDt, kNaN, kInf, -kInf}) {
    motion->update(dt);
  }
  const std::size_t allocations = counter.allocations();

  EXPECT_EQ(allocations, 0u);
  EXPECT_TRUE(capture.lines().empty());
  EXPECT_TRUE(log.calls.empty());
  // The sentinel is still in place: no bad-dt cycle drove.
  expectVelocity(drive.target_velocity, 9.0, 9.0, 9.0);
  motion->update(kDt);
  ASSERT_EQ(motion->getTelemetry().size(), 2u);
  // Only usable dt values add to time_s: two cycles of kDt.
  EXPECT_NEAR(motion->getTelemetry().back().time_s, 2 * kDt, kTight);
}

TEST_F(SplineMotionTest, FirstUpdateWithZeroDtStartsThenOnlyWarns) {
  auto motion = makeMotion(path({{1.0, 0.0}}));
  // Set beforehand to show that start clears it.
  drive.vx_pid.integral = 0.5;

  motion->update(0.0);

  // Start ran, but the zero dt made no cycle: no odometry reads, drive update or record.
  EXPECT_EQ(log.kinds(), kStartReads);
  EXPECT_EQ(drive.vx_pid.integral, 0.0);
  EXPECT_TRUE(motion->getTelemetry().empty());
  EXPECT_NEAR(motion->headingAt(0.5), 0.0, kTight);  // the path exists

  // Started once: neither start nor the next update start again.
  log.clear();
  motion->start();
  motion->update(kDt);
  EXPECT_EQ(log.kinds(), concat(kOdometryReads, kDriveUpdate));
}

struct RefusedStartCase {
  const char* name;
  SplineMotionConfig config;
  const char* message;
};

class SplineMotionRefusedStartTest : public SplineMotionTest,
                                     public ::testing::WithParamInterface<RefusedStartCase> {};

// A start that throws leaves the motion not started and without a path, so
// every later start or update throws again and nothing is ever driven.
TEST_P(SplineMotionRefusedStartTest, LeavesTheMotionNotStarted) {
  const RefusedStartCase& c = GetParam();
  auto motion = makeMotion(c.config);
  drive.vx_pid.integral = 0.5;
  // Start and update both run the failing start; the second start shows that nothing was stored by
  // the earlier failures.
  const std::vector<void (*)(SplineMotion&)> starts = {
      [](SplineMotion& m) { m.start(); },
      [](SplineMotion& m) { m.update(kDt); },
      [](SplineMotion& m) { m.update(0.0); },
      [](SplineMotion& m) { m.start(); },
  };
  for (const auto& start : starts) {
    try {
      start(*motion);
      FAIL() << "no exception";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
  EXPECT_TRUE(log.calls.empty());
  // The drive PID still holds the value set before, so no failed start reset it.
  EXPECT_EQ(drive.vx_pid.integral, 0.5);
  EXPECT_FALSE(motion->isFinished());
  EXPECT_TRUE(motion->getTelemetry().empty());
  EXPECT_EQ(motion->headingAt(1.0), 0.0);
}

// Headings must match the waypoints one for one, every number must be finite, and the squared
// chords must not overflow: 1e300 squared and 2e154 squared both exceed the largest double.
INSTANTIATE_TEST_SUITE_P(
    Configs, SplineMotionRefusedStartTest,
    ::testing::Values(
        RefusedStartCase{"NoWaypoints", path({}), "CatmullRomSpline requires at least 2 waypoints"},
        RefusedStartCase{"FewerHeadings", path({{1, 0}, {2, 1}}, {0.5}),
                         "SplineMotion: headings_rad must hold one heading per waypoint (got 1 for 2 waypoints)"},
        RefusedStartCase{"MoreHeadings", path({{1, 0}}, {0.5, 1.0, 1.5}),
                         "SplineMotion: headings_rad must hold one heading per waypoint (got 3 for 1 waypoints)"},
        RefusedStartCase{"HeadingsWithoutWaypoints", path({}, {0.5}),
                         "SplineMotion: headings_rad must hold one heading per waypoint (got 1 for 0 waypoints)"},
        RefusedStartCase{"NaNWaypoint", path({{1, 0}, {kNaN, 1}}),
                         "SplineMotion: waypoints_m must be finite (got nan)"},
        RefusedStartCase{"InfiniteWaypoint", path({{1, -kInf}}), "SplineMotion: waypoints_m must be finite (got -inf)"},
        RefusedStartCase{"NaNHeading", path({{1, 0}, {2, 0}}, {0.0, kNaN}),
                         "SplineMotion: headings_rad must be finite (got nan)"},
        RefusedStartCase{"InfiniteFinalHeading", path({{1, 0}}, {}, kInf),
                         "SplineMotion: final_heading_rad must be finite (got inf)"},
        // Finite, but the squared chords overflow: a path with no length.
        RefusedStartCase{"WaypointBeyondAnyLength", path({{1e300, 0.0}}),
                         "SplineMotion: waypoints_m must give a path of finite length"},
        RefusedStartCase{"WaypointsBeyondAnyLength", path({{1.0, 0.0}, {1.0, 2e154}}),
                         "SplineMotion: waypoints_m must give a path of finite length"}),
    [](const ::testing::TestParamInfo<RefusedStartCase>& info) { return std::string(info.param.name); });

// Progress comes from the odometry's pose, not from the BEMF measurements,
// so speed mode does not stop the motion.
TEST_F(SplineMotionTest, RunsWithBemfDisabled) {
  // A process-wide flag, set back to false before the test ends.
  libvela::drive::bemfDisabledFlag() = true;
  auto motion = makeMotion(path({{1.0, 0.0}}));
  EXPECT_NO_THROW(motion->start());
  EXPECT_NO_THROW(motion->update(kDt));
  libvela::drive::bemfDisabledFlag() = false;
  EXPECT_EQ(motion->getTelemetry().size(), 1u);
}

TEST_F(SplineMotionTest, ProfileFailureCommandsAndRecordsNothing) {
  for (const Waypoints& waypoints : {Waypoints{{1.0, 0.0}}, Waypoints{{0.0, 0.0}}}) {
    // The defaults leave the linear limits at 0, which the profile refuses on each cycle.
    pid_config = {};  // linear limits all 0
    auto motion = makeMotion(path(waypoints));
    motion->start();
    drive.setVelocity(ChassisVelocity{9.0, 9.0, 9.0});
    log.clear();
    // Two cycles in a row throw, so a failure does not finish the motion or switch it into another
    // mode.
    for (int attempt = 1; attempt <= 2; ++attempt) {
      try {
        motion->update(kDt);
        FAIL() << "no exception";
      } catch (const std::invalid_argument& error) {
        EXPECT_EQ(std::string(error.what()), "TrapezoidalProfile: max_velocity must be positive");
      }
    }
    // Each failing cycle reads odometry before the profile throws, and nothing after that runs.
    EXPECT_EQ(log.kinds(), concat(kOdometryReads, kOdometryReads));
    // The sentinel shows that no failing cycle drove.
    expectVelocity(drive.target_velocity, 9.0, 9.0, 9.0);
    EXPECT_TRUE(motion->getTelemetry().empty());
    EXPECT_FALSE(motion->isFinished());
  }
}

TEST_F(SplineMotionTest, TelemetryKeepsEveryRecord) {
  // A 100 m path the robot never travels keeps the motion running for all 3100 cycles, one record
  // each with none dropped.
  auto motion = makeMotion(path({{100.0, 0.0}}));  // the robot never moves
  for (int cycle = 0; cycle < 3100; ++cycle) {
    motion->update(kDt);
  }
  const auto& telemetry = motion->getTelemetry();
  ASSERT_EQ(telemetry.size(), 3100u);
  EXPECT_EQ(telemetry.front().time_s, kDt);
  EXPECT_NEAR(telemetry.back().time_s, 3100 * kDt, 1e-9);
}

TEST_F(SplineMotionTest, PosesThatAreNotFiniteKeepTheProgressFinite) {
  auto motion = makeMotion(path({{1.0, 0.0}, {1.5, 0.5}}));
  motion->start();
  odometry.pose = poseAt(0.5f, 0.0f);
  motion->update(kDt);
  const double progress = motion->getTelemetry().back().arc_length_m;

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // NaN or infinity in either coordinate, each fed for one cycle.
  for (const OdometryPose& pose : {poseAt(nan, 0.0f), poseAt(0.5f, nan), poseAt(inf, 0.0f), poseAt(-inf, inf)}) {
    odometry.pose = pose;
    motion->update(kDt);
    const SplineMotionTelemetry& record = motion->getTelemetry().back();
    EXPECT_TRUE(std::isfinite(record.arc_length_m));
    EXPECT_GE(record.arc_length_m, 0.0);
    // Progress stays within the path, from 0 to its full length.
    EXPECT_LE(record.arc_length_m, record.arc_target_m);
  }
  odometry.pose = poseAt(0.5f, 0.0f);
  motion->update(kDt);
  // Back at a good pose, progress returns near its earlier value.
  EXPECT_NEAR(motion->getTelemetry().back().arc_length_m, progress, 0.2);
}

TEST_F(SplineMotionTest, DeratingScalesSpeedThenTurnRateFromTheNextCycle) {
  // Every cycle reports saturation, so the derating steps on each one.
  kinematics.saturated = true;
  // Against the path along +y this heading leaves an error far above the derating bound.
  odometry.heading = 0.02;  // the path runs along +y: a large heading error
  auto motion = makeMotion(path({{0.0, 5.0}}));
  for (int cycle = 0; cycle < 20; ++cycle) {
    motion->update(kDt);  // the robot never moves
  }

  const auto& telemetry = motion->getTelemetry();
  // A reference profile with the same tuning and the fixture's unit limits replays the expected
  // unscaled speed.
  libvela::motion::ProfiledPid profile(pid_config.distance, pid_config.velocity_ff, {1.0, 1.0, 0.0});
  // Restarted towards the full path length from rest, as the motion's own profile is at start.
  profile.restart(telemetry.front().arc_target_m, 0.0);
  libvela::motion::PidController heading(pid_config.heading);
  for (std::size_t i = 0; i < telemetry.size(); ++i) {
    const SplineMotionTelemetry& record = telemetry[i];
    // Record i shows the scales after i derating steps: the speed goes
    // 0.9, 0.81, ... to its floor 0.2 on the 16th step, and only then does
    // the heading scale go 0.85, 0.7225, ...
    const double speed_scale = std::max(std::pow(0.9, static_cast<double>(i)), 0.2);
    const double heading_scale = i <= 16 ? 1.0 : std::pow(0.85, static_cast<double>(i - 16));
    // Capped at the 1 m/s linear limit before the speed scale applies.
    const double speed = std::min(profile.calculate(record.arc_length_m, kDt), 1.0) * speed_scale;
    EXPECT_NEAR(std::hypot(record.cmd_vx_mps, record.cmd_vy_mps), speed, kTight) << "cycle " << i + 1;
    EXPECT_NEAR(record.cmd_wz_radps, heading.calculate(record.heading_error_rad, kDt) * heading_scale, kTight)
        << "cycle " << i + 1;
    EXPECT_TRUE(record.saturated);
  }
}

// Each cycle that does not grow the telemetry array allocates nothing:
// commanded cycles with derating, the completing cycle and the finished
// hold.
TEST_F(SplineMotionTest, UpdateAllocatesOnlyForTelemetryGrowth) {
  // Reserved so the fake's own logs do not allocate inside the counted spans.
  log.calls.reserve(1 << 16);
  kinematics.commands.reserve(1 << 12);
  // The first eight cycles report saturation, so derating runs in some of the counted cycles.
  kinematics.saturated_script = {true, true, true, true, true, true, true, true};
  auto motion = makeMotion(path({{1.0, 0.0}, {1.5, 0.5}, {1.5, 1.2}}, {0.0, 0.8, 1.57}));
  closeTheLoop();
  motion->start();

  int measured = 0;
  for (int cycle = 0; cycle < 1500; ++cycle) {
    // Capacity before the cycle; a cycle where it changed grew the telemetry and is left out.
    const std::size_t capacity = motion->getTelemetry().capacity();
    fakes::AllocationCounter counter;
    motion->update(kDt);
    const std::size_t allocations = counter.allocations();
    if (motion->getTelemetry().capacity() == capacity) {
      EXPECT_EQ(allocations, 0u) << "cycle " << cycle + 1;
      ++measured;
    }
  }
  EXPECT_TRUE(motion->isFinished());
  // Most of the 1500 cycles fall in the check.
  EXPECT_GT(measured, 1400);
}

TEST_F(SplineMotionTest, ClosedLoopEndsAtTheLastWaypointWithTheFinalHeading) {
  auto motion = makeMotion(path({{1.0, 0.0}, {1.5, 0.5}, {1.5, 1.2}}, {}, kPi / 2));
  closeTheLoop();

  const int cycles = runToCompletion(*motion);

  ASSERT_TRUE(motion->isFinished()) << cycles;
  EXPECT_LE(std::hypot(plant_x_m - 1.5, plant_y_m - 1.2), pid_config.distance_tolerance_m);
  // Arrival does not wait for the heading, which trails its reference.
  EXPECT_NEAR(odometry.heading, kPi / 2, 0.2);
  double worst_cross_track_m = 0.0;
  for (const SplineMotionTelemetry& record : motion->getTelemetry()) {
    worst_cross_track_m = std::max(worst_cross_track_m, std::abs(record.cross_track_m));
  }
  EXPECT_LT(worst_cross_track_m, 0.05);
}

// What one run produced: every command sent, every record, and the plant's final position.
struct GlitchedRun {
  std::vector<ChassisVelocity> commands;
  std::vector<SplineMotionTelemetry> records;
  double x_m;
  double y_m;
};

/// The demo's path on the ideal base, with the heading read as `glitch` in
/// cycle `glitch_cycle` (none when negative).
GlitchedRun runWithHeadingGlitch(int glitch_cycle, double glitch) {
  // A robot of its own per run, so runs share no state.
  fakes::FakeRobot robot;
  libvela::motion::UnifiedMotionPidConfig pid_config;
  pid_config.linear = AxisConstraints{1.0, 1.0, 0.0};
  SplineMotion motion(libvela::motion::MotionContext{robot.drive, robot.odometry, pid_config},
                      path({{1.0, 0.0}, {1.5, 0.5}, {1.5, 1.2}}, {}, kPi / 2));
  robot.closeTheLoop();
  for (int cycle = 0; cycle < 3000 && !motion.isFinished(); ++cycle) {
    if (cycle == glitch_cycle) {
      // One scripted reading replaces the heading for that cycle only.
      robot.odometry.heading_script = {glitch};
    }
    motion.update(kDt);
  }
  EXPECT_TRUE(motion.isFinished());
  return GlitchedRun{robot.kinematics.commands, motion.getTelemetry(), robot.plant_x_m, robot.plant_y_m};
}

// One heading reading that glitches to NaN or infinity steers nothing: that
// cycle keeps the last finite heading (on the first cycle the heading at
// start), every command stays finite, and the path ends as without the
// glitch. The record still shows the reading.
TEST(SplineMotionGlitchTest, HeadingThatGlitchesOnceIsRiddenOver) {
  // The baseline without a glitch; a negative cycle never matches.
  const GlitchedRun clean = runWithHeadingGlitch(-1, 0.0);
  for (const double glitch : {kNaN, kInf, -kInf}) {
    SCOPED_TRACE(glitch);
    // At the first cycle the heading at start is the heading: nothing changes.
    const GlitchedRun first = runWithHeadingGlitch(0, glitch);
    // A glitch on the first cycle must change no command at all, compared exactly.
    ASSERT_EQ(first.commands.size(), clean.commands.size());
    for (std::size_t i = 0; i < clean.commands.size(); ++i) {
      EXPECT_EQ(first.commands[i].vx_mps, clean.commands[i].vx_mps) << i;
      EXPECT_EQ(first.commands[i].vy_mps, clean.commands[i].vy_mps) << i;
      EXPECT_EQ(first.commands[i].wz_radps, clean.commands[i].wz_radps) << i;
    }
    // The record keeps the raw glitched reading, while the heading error equals the clean run's.
    EXPECT_FALSE(std::isfinite(first.records.front().heading_rad));
    EXPECT_EQ(first.records.front().heading_error_rad, clean.records.front().heading_error_rad);

    const GlitchedRun later = runWithHeadingGlitch(100, glitch);
    for (const ChassisVelocity& command : later.commands) {
      ASSERT_TRUE(libvela::motion::isFiniteCommand(command));
    }
    EXPECT_NEAR(later.x_m, clean.x_m, 1e-3);
    EXPECT_NEAR(later.y_m, clean.y_m, 1e-3);
    // A glitch at cycle 100 may shift the finish by a few cycles, but the end point must match
    // within 1 mm.
    EXPECT_NEAR(static_cast<double>(later.records.size()), static_cast<double>(clean.records.size()), 5.0);
  }
}

}  // namespace
