#include "arc_motion.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "allocation_counter.hpp"
#include "angle_wrap.hpp"
#include "drive.hpp"
#include "drive_switches.hpp"
#include "fake_platform.hpp"
#include "log_capture.hpp"
#include "motion_test_support.hpp"

namespace {

namespace fakes = libvela::testing;
using fakes::CallKind;
using libvela::drive::ChassisVelocity;
using libvela::motion::ArcMotion;
using libvela::motion::ArcMotionConfig;
using libvela::motion::ArcMotionTelemetry;
using libvela::motion::AxisConstraints;
using libvela::motion::kPi;
using libvela::motion::kTwoPi;

using fakes::concat;
using fakes::expectVelocity;
using fakes::kDriveUpdate;
using fakes::kDt;
using fakes::kInf;
using fakes::kNaN;
using fakes::kTight;
using fakes::runToCompletion;

// A running cycle advances the odometry before it reads the heading; the
// drive's update reads the gyro, measures, then applies.
const std::vector<CallKind> kArcReads = {CallKind::OdometryUpdate, CallKind::OdometryGetAbsoluteHeading};

ArcMotionConfig arc(double arc_angle_rad, double radius_m, bool lateral = false) {
  ArcMotionConfig config;
  config.arc_angle_rad = arc_angle_rad;
  config.radius_m = radius_m;
  config.lateral = lateral;
  return config;
}

class ArcMotionTest : public ::testing::Test, protected fakes::FakeRobot {
 protected:
  // On a radius of 0.5 m these give 1 rad/s and 2 rad/s².
  ArcMotionTest() {
    pid_config.linear = AxisConstraints{0.5, 1.0, 0.0};
    pid_config.angular = AxisConstraints{2.0, 4.0, 0.0};
  }
  ~ArcMotionTest() override { libvela::drive::bemfDisabledFlag() = false; }

  std::unique_ptr<ArcMotion> makeMotion(const ArcMotionConfig& config) {
    return std::make_unique<ArcMotion>(libvela::motion::MotionContext{drive, odometry, pid_config}, config);
  }

  // Lets the fake robot follow the command that the kinematics applied in
  // the previous cycle, as an ideal base would: the body velocity is turned
  // into the world frame at the heading halfway through the step, which
  // keeps arcs on their circle. With `wrapped_source` the odometry reports
  // its heading wrapped into [-π, π].
  void closeTheLoop(bool wrapped_source) {
    odometry.on_update = [this, wrapped_source](double dt) {
      const ChassisVelocity& command = kinematics.last_command;
      const double mid_heading_rad = plant_heading_rad + 0.5 * command.wz_radps * dt;
      const double c = std::cos(mid_heading_rad);
      const double s = std::sin(mid_heading_rad);
      plant_x_m += (c * command.vx_mps - s * command.vy_mps) * dt;
      plant_y_m += (s * command.vx_mps + c * command.vy_mps) * dt;
      plant_heading_rad += command.wz_radps * dt;
      odometry.absolute_heading = wrapped_source ? std::remainder(plant_heading_rad, kTwoPi) : plant_heading_rad;
    };
  }

  libvela::motion::UnifiedMotionPidConfig pid_config;
  double plant_x_m = 0.0;
  double plant_y_m = 0.0;
  double plant_heading_rad = 0.0;
};

TEST_F(ArcMotionTest, FirstCycleFollowsProfileAndPid) {
  auto motion = makeMotion(arc(0.5 * kPi, 0.5));
  // Gains, feed-forward and axis limits are copied at construction.
  pid_config.heading.kp = 50.0;
  pid_config.velocity_ff = 3.0;
  pid_config.linear = AxisConstraints{0.001, 0.001, 0.0};
  pid_config.angular = AxisConstraints{0.001, 0.001, 0.0};

  motion->update(kDt);

  // Lazy start (start heading), then one full cycle. At 2 rad/s² the
  // setpoint moves to (0.0004, 0.04); the heading PID adds 2 × 0.0004 (first
  // step, no derivative); the linear speed is 0.0408 × 0.5.
  EXPECT_EQ(log.kinds(), concat(concat({CallKind::OdometryGetAbsoluteHeading}, kArcReads), kDriveUpdate));
  EXPECT_EQ(log.calls[1].args[0], kDt);
  expectVelocity(drive.target_velocity, 0.0204, 0.0, 0.0408);
  expectVelocity(kinematics.last_command, 0.0204, 0.0, 0.0408);
  EXPECT_FALSE(motion->isFinished());

  ASSERT_EQ(motion->getTelemetry().size(), 1u);
  const ArcMotionTelemetry& record = motion->getTelemetry().front();
  EXPECT_NEAR(record.time_s, 0.02, kTight);
  EXPECT_NEAR(record.dt, 0.02, kTight);
  EXPECT_EQ(record.target_angle_rad, 0.5 * kPi);
  EXPECT_EQ(record.heading_rad, 0.0);
  EXPECT_EQ(record.heading_error_rad, 0.5 * kPi);
  EXPECT_EQ(record.arc_position_m, 0.0);
  EXPECT_NEAR(record.arc_target_m, 0.25 * kPi, kTight);
  EXPECT_EQ(record.filtered_velocity_radps, 0.0);
  EXPECT_NEAR(record.cmd_vx_mps, 0.0204, kTight);
  EXPECT_EQ(record.cmd_vy_mps, 0.0);
  EXPECT_NEAR(record.cmd_wz_radps, 0.0408, kTight);
  EXPECT_NEAR(record.pid_raw, 0.0408, kTight);
  EXPECT_NEAR(record.setpoint_position_rad, 0.0004, kTight);
  EXPECT_NEAR(record.setpoint_velocity_radps, 0.04, kTight);
  EXPECT_FALSE(record.saturated);
}

struct LimitsCase {
  const char* name;
  double radius_m;
  AxisConstraints linear;
  double speed_scale;
  double max_velocity_radps;
  double acceleration;
};

class ArcMotionLimitsTest : public ArcMotionTest, public ::testing::WithParamInterface<LimitsCase> {};

// On a robot that never turns, the PID keeps pushing: the profiled command
// grows beyond the yaw-rate limit, the commanded rate stops at it, and the
// linear speed follows the commanded rate.
TEST_P(ArcMotionLimitsTest, DerivesYawRateLimitsFromTheRadius) {
  const LimitsCase& c = GetParam();
  pid_config.linear = c.linear;
  ArcMotionConfig config = arc(3.0, c.radius_m);
  config.speed_scale = c.speed_scale;
  auto motion = makeMotion(config);

  for (int cycle = 0; cycle < 200; ++cycle) {
    motion->update(kDt);
  }

  const auto& telemetry = motion->getTelemetry();
  ASSERT_EQ(telemetry.size(), 200u);
  // The acceleration is not scaled; the first step stops at the speed limit.
  EXPECT_NEAR(telemetry.front().setpoint_velocity_radps, std::min(c.acceleration * kDt, c.max_velocity_radps),
              kTight);
  bool clamped = false;
  for (const ArcMotionTelemetry& record : telemetry) {
    EXPECT_LE(std::abs(record.cmd_wz_radps), c.max_velocity_radps);
    if (record.pid_raw > c.max_velocity_radps) {
      clamped = true;
      EXPECT_EQ(record.cmd_wz_radps, c.max_velocity_radps);
    } else {
      EXPECT_EQ(record.cmd_wz_radps, record.pid_raw);
    }
    EXPECT_EQ(record.cmd_vx_mps, std::abs(record.cmd_wz_radps) * c.radius_m);
    EXPECT_EQ(record.cmd_vy_mps, 0.0);
    EXPECT_EQ(record.arc_target_m, 3.0 * c.radius_m);
  }
  EXPECT_TRUE(clamped);
  EXPECT_GT(telemetry.back().pid_raw, c.max_velocity_radps);
  EXPECT_EQ(telemetry.back().cmd_wz_radps, c.max_velocity_radps);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, ArcMotionLimitsTest,
    ::testing::Values(
        // No radius: the robot turns in place on the angular limits.
        LimitsCase{"NoRadius", 0.0, {0.5, 1.0, 0.0}, 1.0, 2.0, 4.0},
        // 1e-6 still counts as none: zero linear limits are not consulted.
        LimitsCase{"RadiusAtTheThreshold", 1e-6, {}, 1.0, 2.0, 4.0},
        LimitsCase{"NegativeRadius", -0.5, {}, 1.0, 2.0, 4.0},
        // 0.5 m: the linear limits over the radius are the tighter ones.
        LimitsCase{"HalfMetre", 0.5, {0.5, 1.0, 0.0}, 1.0, 1.0, 2.0},
        // 0.1 m: 5 rad/s and 10 rad/s² from the linear limits; the angular ones apply.
        LimitsCase{"TightCircle", 0.1, {0.5, 1.0, 0.0}, 1.0, 2.0, 4.0},
        LimitsCase{"HalfSpeed", 0.5, {0.5, 1.0, 0.0}, 0.5, 0.5, 2.0},
        LimitsCase{"ScaleAboveOne", 0.5, {0.5, 1.0, 0.0}, 5.0, 1.0, 2.0},
        LimitsCase{"ZeroScale", 0.5, {0.5, 1.0, 0.0}, 0.0, 0.01, 2.0},
        LimitsCase{"NegativeScale", 0.0, {}, -1.0, 0.02, 4.0}),
    [](const ::testing::TestParamInfo<LimitsCase>& info) { return std::string(info.param.name); });

// Just above the threshold the linear limits are divided by the radius, so
// zero linear limits give a yaw-rate limit of 0, which the profile refuses.
TEST_F(ArcMotionTest, RadiusJustAboveTheThresholdUsesTheLinearLimits) {
  pid_config.linear = {};
  auto motion = makeMotion(arc(1.0, 1.1e-6));
  EXPECT_THROW(
      {
        try {
          motion->update(kDt);
        } catch (const std::invalid_argument& error) {
          EXPECT_STREQ(error.what(), "TrapezoidalProfile: max_velocity must be positive");
          throw;
        }
      },
      std::invalid_argument);
}

struct RecordCase {
  const char* name;
  double radius_m;
  double arc_angle_rad;
};

class ArcMotionRecordTest : public ArcMotionTest, public ::testing::WithParamInterface<RecordCase> {};

// The record carries the angle turned since the start (not the heading),
// and lengths along the arc signed by the radius.
TEST_P(ArcMotionRecordTest, RecordsTheAngleTurnedAndTheArcLengths) {
  const RecordCase& c = GetParam();
  odometry.absolute_heading = 2.0;
  auto motion = makeMotion(arc(c.arc_angle_rad, c.radius_m));
  motion->start();
  odometry.absolute_heading = 2.3;

  motion->update(kDt);

  const ArcMotionTelemetry& record = motion->getTelemetry().front();
  EXPECT_NEAR(record.heading_rad, 0.3, kTight);
  EXPECT_NEAR(record.heading_error_rad, c.arc_angle_rad - 0.3, kTight);
  EXPECT_NEAR(record.arc_position_m, 0.3 * c.radius_m, kTight);
  EXPECT_EQ(record.arc_target_m, std::abs(c.arc_angle_rad) * c.radius_m);
  EXPECT_NEAR(record.filtered_velocity_radps, 0.3 * 0.3 / kDt, 1e-9);
  EXPECT_EQ(record.cmd_vx_mps, std::abs(record.cmd_wz_radps) * c.radius_m);
  EXPECT_NE(record.cmd_wz_radps, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Records, ArcMotionRecordTest,
                         ::testing::Values(RecordCase{"Forward", 0.5, 1.0}, RecordCase{"Clockwise", 0.5, -1.0},
                                           RecordCase{"InPlace", 0.0, 1.0},
                                           // Negative lengths and a backward speed.
                                           RecordCase{"NegativeRadius", -0.5, 1.0}),
                         [](const ::testing::TestParamInfo<RecordCase>& info) {
                           return std::string(info.param.name);
                         });

struct SideCase {
  const char* name;
  double arc_angle_rad;
  double heading_rad;  // read on the first update, from a start heading of 0
  double turn_sign;    // expected sign of the commanded yaw rate
  double side_sign;    // expected sign of vy in lateral mode
};

class ArcMotionSideTest : public ArcMotionTest, public ::testing::WithParamInterface<SideCase> {};

// Sideways, the robot moves to the side of the target's sign (0 counting as
// positive), also while the PID turns it back; forward, it always moves
// forward.
TEST_P(ArcMotionSideTest, LinearSpeedFollowsTheTargetsSignNotTheTurns) {
  const SideCase& c = GetParam();
  auto sideways = makeMotion(arc(c.arc_angle_rad, 0.5, /*lateral=*/true));
  auto forward = makeMotion(arc(c.arc_angle_rad, 0.5, /*lateral=*/false));
  sideways->start();
  forward->start();
  odometry.absolute_heading = c.heading_rad;

  sideways->update(kDt);
  forward->update(kDt);

  const ArcMotionTelemetry& side = sideways->getTelemetry().front();
  EXPECT_GT(side.cmd_wz_radps * c.turn_sign, 0.0);
  EXPECT_EQ(side.cmd_vx_mps, 0.0);
  EXPECT_EQ(side.cmd_vy_mps, c.side_sign * std::abs(side.cmd_wz_radps) * 0.5);
  const ArcMotionTelemetry& ahead = forward->getTelemetry().front();
  EXPECT_EQ(ahead.cmd_wz_radps, side.cmd_wz_radps);
  EXPECT_EQ(ahead.cmd_vx_mps, std::abs(ahead.cmd_wz_radps) * 0.5);
  EXPECT_EQ(ahead.cmd_vy_mps, 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Sides, ArcMotionSideTest,
    ::testing::Values(SideCase{"Left", 1.0, 0.0, 1.0, 1.0}, SideCase{"Right", -1.0, 0.0, -1.0, -1.0},
                      SideCase{"ZeroTargetTurningBack", 0.0, 0.2, -1.0, 1.0},
                      SideCase{"ZeroTargetTurningBackTheOtherWay", 0.0, -0.2, 1.0, 1.0},
                      SideCase{"LeftOvershot", 1.0, 1.3, -1.0, 1.0},
                      SideCase{"RightOvershot", -1.0, -1.3, 1.0, -1.0}),
    [](const ::testing::TestParamInfo<SideCase>& info) { return std::string(info.param.name); });

struct ClosedLoopCase {
  const char* name;
  double arc_angle_rad;
  double radius_m;
  bool lateral;
  bool wrapped_source;
};

class ArcMotionClosedLoopTest : public ArcMotionTest, public ::testing::WithParamInterface<ClosedLoopCase> {};

// The angle turned is summed from the per-cycle changes, so arcs of π and
// more finish where they should, also on an odometry whose heading wraps.
TEST_P(ArcMotionClosedLoopTest, FinishesOnItsCircleAndHardStopsOnce) {
  const ClosedLoopCase& c = GetParam();
  auto motion = makeMotion(arc(c.arc_angle_rad, c.radius_m, c.lateral));
  closeTheLoop(c.wrapped_source);

  const int cycles = runToCompletion(*motion);

  ASSERT_TRUE(motion->isFinished()) << "not finished after " << cycles << " cycles";
  const double turned_rad = plant_heading_rad;
  EXPECT_LE(std::abs(turned_rad - c.arc_angle_rad), pid_config.angle_tolerance_rad);
  EXPECT_TRUE(motion->hasReachedAngle());
  EXPECT_EQ(log.count(CallKind::KinematicsHardStop), 1u);

  // Where the circle through the start puts the robot after turning θ:
  // forward, its centre lies to the side the robot turns to; sideways, it
  // lies behind the robot.
  const double r = c.radius_m;
  const double sign = c.arc_angle_rad < 0.0 ? -1.0 : 1.0;
  const double x_m = c.lateral ? r * (std::cos(turned_rad) - 1.0) : sign * r * std::sin(turned_rad);
  const double y_m = c.lateral ? r * std::sin(turned_rad) : sign * r * (1.0 - std::cos(turned_rad));
  EXPECT_NEAR(plant_x_m, x_m, 0.01);
  EXPECT_NEAR(plant_y_m, y_m, 0.01);

  // Every commanding cycle left a record, the completing one none.
  const auto& telemetry = motion->getTelemetry();
  ASSERT_EQ(telemetry.size(), static_cast<std::size_t>(cycles - 1));
  EXPECT_NEAR(telemetry.back().heading_rad, turned_rad, 0.05);
  EXPECT_NEAR(telemetry.back().time_s, (cycles - 1) * kDt, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ArcMotionClosedLoopTest,
    ::testing::Values(ClosedLoopCase{"QuarterForward", 0.5 * kPi, 0.5, false, false},
                      ClosedLoopCase{"ThreeQuartersForward", 1.5 * kPi, 0.5, false, false},
                      ClosedLoopCase{"ThreeQuartersForwardOnWrappingOdometry", 1.5 * kPi, 0.5, false, true},
                      ClosedLoopCase{"ThreeQuartersClockwise", -1.5 * kPi, 0.5, false, true},
                      ClosedLoopCase{"MinusSixtySideways", -kPi / 3.0, 0.5, true, false},
                      ClosedLoopCase{"FullCircleSideways", kTwoPi, 0.4, true, true},
                      ClosedLoopCase{"HalfTurnInPlace", kPi, 0.0, false, true}),
    [](const ::testing::TestParamInfo<ClosedLoopCase>& info) { return std::string(info.param.name); });

// A wrap of the odometry heading between two updates (+π to -π) is a small
// change, in the filter and in the angle turned.
TEST_F(ArcMotionTest, HeadingWrapBetweenUpdatesIsASmallChange) {
  auto motion = makeMotion(arc(1.0, 0.5));
  odometry.absolute_heading_script = {3.1, -3.1, -3.0};
  motion->update(kDt);
  motion->update(kDt);

  const auto& telemetry = motion->getTelemetry();
  ASSERT_EQ(telemetry.size(), 2u);
  const double change_rad = kTwoPi - 6.2;
  EXPECT_NEAR(telemetry[0].heading_rad, change_rad, kTight);
  EXPECT_NEAR(telemetry[0].filtered_velocity_radps, 0.3 * change_rad / kDt, 1e-10);
  EXPECT_NEAR(telemetry[1].heading_rad, change_rad + 0.1, kTight);
  EXPECT_NEAR(telemetry[1].filtered_velocity_radps, 0.7 * 0.3 * change_rad / kDt + 0.3 * 0.1 / kDt, 1e-10);
  EXPECT_NEAR(telemetry[1].heading_error_rad, 1.0 - change_rad - 0.1, kTight);
}

// hasReachedAngle reads the heading afresh and counts on from the last
// update, through the wrap of the heading source.
TEST_F(ArcMotionTest, HasReachedAngleCountsOnFromTheLastUpdate) {
  auto motion = makeMotion(arc(1.5 * kPi, 0.5));
  EXPECT_FALSE(motion->hasReachedAngle());  // not started
  EXPECT_TRUE(log.calls.empty());

  motion->start();
  for (const double heading_rad : {1.0, 2.0, 3.0, -2.9}) {
    odometry.absolute_heading = heading_rad;
    motion->update(kDt);
  }
  log.clear();
  EXPECT_FALSE(motion->hasReachedAngle());
  // 3π/2 - 0.029: within tolerance, though the heading reads -1.6.
  odometry.absolute_heading = -1.6;
  EXPECT_TRUE(motion->hasReachedAngle());
  EXPECT_EQ(log.kinds(),
            (std::vector<CallKind>{CallKind::OdometryGetAbsoluteHeading, CallKind::OdometryGetAbsoluteHeading}));
  EXPECT_FALSE(motion->isFinished());
}

// The completion needs the settled rate too: on the target but still
// turning at 0.5 × 0.7^k rad/s, the robot is commanded until the rate falls
// below 0.05 rad/s on the 7th update.
TEST_F(ArcMotionTest, CompletesOnlyOnceTheYawRateHasSettled) {
  auto motion = makeMotion(arc(0.0, 0.5));
  motion->startWarm(0.0, 0.5);

  const int cycles = runToCompletion(*motion);

  EXPECT_EQ(cycles, 7);
  const auto& telemetry = motion->getTelemetry();
  ASSERT_EQ(telemetry.size(), 6u);
  for (std::size_t i = 0; i < telemetry.size(); ++i) {
    EXPECT_NEAR(telemetry[i].filtered_velocity_radps, 0.5 * std::pow(0.7, static_cast<double>(i + 1)), kTight);
    EXPECT_EQ(telemetry[i].heading_error_rad, 0.0);
  }
  EXPECT_NEAR(motion->getFilteredVelocity(), 0.5 * std::pow(0.7, 7.0), kTight);
}

// With 100 commanding updates before completion there are 100 records, the
// last one stamped with the sum of their dt.
TEST_F(ArcMotionTest, KeepsOneRecordPerCommandingUpdate) {
  auto motion = makeMotion(arc(0.5, 0.5));
  motion->start();
  odometry.absolute_heading = 0.25;  // stuck halfway
  double elapsed_s = 0.0;
  for (int cycle = 0; cycle < 100; ++cycle) {
    const double dt = 0.01 + 1e-4 * cycle;
    elapsed_s += dt;
    motion->update(dt);
  }
  ASSERT_LT(std::abs(motion->getFilteredVelocity()), 0.05);
  EXPECT_FALSE(motion->isFinished());
  EXPECT_FALSE(motion->hasReachedAngle());

  // The tolerance is read from the tuning record at every use.
  pid_config.angle_tolerance_rad = 0.25;
  EXPECT_TRUE(motion->hasReachedAngle());
  motion->update(kDt);

  EXPECT_TRUE(motion->isFinished());
  const auto& telemetry = motion->getTelemetry();
  ASSERT_EQ(telemetry.size(), 100u);
  EXPECT_EQ(telemetry.back().time_s, elapsed_s);
  EXPECT_EQ(telemetry.back().dt, 0.01 + 1e-4 * 99);
}

class ArcMotionCompletionTest : public ArcMotionTest, public ::testing::WithParamInterface<bool> {};

// The default config (no angle, no radius) on a robot at rest completes at
// once, before the all-zero limits of a default tuning record are looked
// at.
TEST_P(ArcMotionCompletionTest, DefaultConfigCompletesOnFirstCycle) {
  const bool suppress = GetParam();
  pid_config = {};
  auto motion = makeMotion(ArcMotionConfig{});
  motion->setSuppressHardStop(suppress);
  motion->start();
  drive.vx_pid.integral = 0.5;  // marks whether the drive's loops were reset
  log.clear();

  motion->update(kDt);

  const std::vector<CallKind> stop = suppress ? std::vector<CallKind>{}
                                              : std::vector<CallKind>{CallKind::KinematicsHardStop};
  EXPECT_EQ(log.kinds(), concat(concat(kArcReads, stop), kDriveUpdate));
  EXPECT_EQ(log.calls.back().args[3], kDt);
  EXPECT_TRUE(motion->isFinished());
  EXPECT_TRUE(motion->getTelemetry().empty());
  ASSERT_EQ(kinematics.commands.size(), 1u);
  expectVelocity(kinematics.commands[0], 0.0, 0.0, 0.0);
  EXPECT_EQ(drive.vx_pid.integral, suppress ? 0.5 : 0.0);

  fakes::expectFinishedHold(*motion, *this);

  // start() leaves a finished arc finished; hasReachedAngle answers without
  // a read, even once the robot has been turned away.
  log.clear();
  odometry.absolute_heading = 1.0;
  motion->start();
  EXPECT_TRUE(motion->hasReachedAngle());
  EXPECT_TRUE(log.calls.empty());
  EXPECT_TRUE(motion->isFinished());
  EXPECT_TRUE(motion->getTelemetry().empty());
}

INSTANTIATE_TEST_SUITE_P(HardStop, ArcMotionCompletionTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Suppressed" : "HardStop");
                         });

TEST_F(ArcMotionTest, UpdateWithZeroDtBeforeStartOnlyStarts) {
  auto motion = makeMotion(arc(1.0, 0.5));
  drive.wz_pid.integral = 0.5;

  motion->update(0.0);

  EXPECT_EQ(log.kinds(), std::vector<CallKind>{CallKind::OdometryGetAbsoluteHeading});
  EXPECT_EQ(drive.wz_pid.integral, 0.0);
  EXPECT_TRUE(kinematics.commands.empty());
  EXPECT_TRUE(motion->getTelemetry().empty());

  // Started: start() runs no more.
  drive.wz_pid.integral = 0.5;
  motion->start();
  EXPECT_EQ(drive.wz_pid.integral, 0.5);
  EXPECT_EQ(log.calls.size(), 1u);
}

TEST_F(ArcMotionTest, StartWarmRestartsFromTheCurrentHeadingAtTheGivenRate) {
  auto motion = makeMotion(arc(0.5 * kPi, 0.5));
  closeTheLoop(false);
  runToCompletion(*motion);
  ASSERT_TRUE(motion->isFinished());
  ASSERT_FALSE(motion->getTelemetry().empty());

  auto offset = makeMotion(arc(0.5 * kPi, 0.5));
  drive.wz_pid.integral = 0.7;
  motion->startWarm(0.0, 0.5);
  offset->startWarm(0.3, 0.5);  // the offset has no effect

  EXPECT_FALSE(motion->isFinished());
  EXPECT_FALSE(motion->hasReachedAngle());  // counted from zero again
  EXPECT_EQ(motion->getFilteredVelocity(), 0.5);
  EXPECT_TRUE(motion->getTelemetry().empty());
  EXPECT_EQ(drive.wz_pid.integral, 0.7);

  // The last command was zero, so the robot stands still in this cycle.
  odometry.on_update = nullptr;
  std::vector<ArcMotionTelemetry> firsts;
  for (ArcMotion* m : {motion.get(), offset.get()}) {
    m->update(kDt);
    firsts.push_back(m->getTelemetry().front());
  }
  // Profile from (0, 0.5) at 2 rad/s² to (0.0104, 0.54); PID 2 × 0.0104.
  for (const ArcMotionTelemetry& record : firsts) {
    EXPECT_NEAR(record.time_s, kDt, kTight);
    EXPECT_NEAR(record.heading_rad, 0.0, kTight);
    EXPECT_NEAR(record.filtered_velocity_radps, 0.35, kTight);
    EXPECT_NEAR(record.setpoint_velocity_radps, 0.54, kTight);
    EXPECT_NEAR(record.setpoint_position_rad, 0.0104, kTight);
    EXPECT_NEAR(record.pid_raw, 0.54 + 0.0208, kTight);
  }
  EXPECT_EQ(firsts[0].cmd_wz_radps, firsts[1].cmd_wz_radps);
}

TEST_F(ArcMotionTest, HasNoBemfGuard) {
  libvela::drive::bemfDisabledFlag() = true;
  auto motion = makeMotion(arc(0.5, 0.5));
  EXPECT_NO_THROW(motion->hasReachedAngle());
  EXPECT_NO_THROW(motion->start());
  EXPECT_NO_THROW(motion->update(kDt));
  EXPECT_NO_THROW(motion->startWarm(0.0, 0.1));
  EXPECT_NO_THROW(motion->hasReachedAngle());
}

struct BadLimitsCase {
  const char* name;
  double radius_m;
  AxisConstraints linear;
  AxisConstraints angular;
  const char* message;
};

class ArcMotionBadLimitsTest : public ArcMotionTest, public ::testing::WithParamInterface<BadLimitsCase> {};

TEST_P(ArcMotionBadLimitsTest, ProfileFailureCommandsAndRecordsNothing) {
  const BadLimitsCase& c = GetParam();
  pid_config = {};
  pid_config.linear = c.linear;
  pid_config.angular = c.angular;
  auto motion = makeMotion(arc(1.0, c.radius_m));
  motion->start();
  drive.setVelocity(ChassisVelocity{9.0, 9.0, 9.0});
  log.clear();
  odometry.absolute_heading = 0.1;

  for (int attempt = 1; attempt <= 2; ++attempt) {
    try {
      motion->update(kDt);
      FAIL() << "no exception";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }

  // The odometry and the filter moved on; the drive saw nothing.
  EXPECT_EQ(log.kinds(), concat(kArcReads, kArcReads));
  EXPECT_NEAR(motion->getFilteredVelocity(), 0.7 * 0.3 * 0.1 / kDt, kTight);
  expectVelocity(drive.target_velocity, 9.0, 9.0, 9.0);
  EXPECT_TRUE(kinematics.commands.empty());
  EXPECT_TRUE(motion->getTelemetry().empty());
  EXPECT_FALSE(motion->isFinished());
}

INSTANTIATE_TEST_SUITE_P(
    Limits, ArcMotionBadLimitsTest,
    ::testing::Values(
        BadLimitsCase{"DefaultTuningRecord", 0.5, {}, {}, "TrapezoidalProfile: max_velocity must be positive"},
        BadLimitsCase{"DefaultTuningRecordInPlace", 0.0, {}, {}, "TrapezoidalProfile: max_velocity must be positive"},
        BadLimitsCase{"ZeroLinearAcceleration", 0.5, {0.5, 0.0, 0.0}, {2.0, 4.0, 0.0},
                      "TrapezoidalProfile: max_acceleration must be positive"},
        BadLimitsCase{"NegativeAngularDeceleration", 0.5, {0.5, 1.0, 0.0}, {2.0, 4.0, -1.0},
                      "TrapezoidalProfile: max_deceleration must be >= 0"}),
    [](const ::testing::TestParamInfo<BadLimitsCase>& info) { return std::string(info.param.name); });

struct NonFiniteTargetCase {
  const char* name;
  double arc_angle_rad;
  double radius_m;
  const char* message;
};

class ArcMotionNonFiniteTargetTest : public ArcMotionTest,
                                     public ::testing::WithParamInterface<NonFiniteTargetCase> {};

// An angle that can never be reached, or a radius that gives no speed,
// would leave the robot driving for ever: every start refuses them before
// it changes anything.
TEST_P(ArcMotionNonFiniteTargetTest, EveryStartRefusesItAndLeavesTheMotionAsItWas) {
  const NonFiniteTargetCase& c = GetParam();
  auto motion = makeMotion(arc(c.arc_angle_rad, c.radius_m));
  fakes::expectEveryStartRefuses(*motion, c.message);
  EXPECT_FALSE(motion->hasReachedAngle());  // still not started
  EXPECT_TRUE(log.calls.empty());
  EXPECT_TRUE(motion->getTelemetry().empty());
  EXPECT_FALSE(motion->isFinished());
  EXPECT_EQ(motion->getFilteredVelocity(), 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, ArcMotionNonFiniteTargetTest,
    ::testing::Values(
        NonFiniteTargetCase{"NaNAngle", kNaN, 0.5, "ArcMotion: arc_angle_rad must be finite (got nan)"},
        NonFiniteTargetCase{"InfiniteAngle", kInf, 0.5, "ArcMotion: arc_angle_rad must be finite (got inf)"},
        NonFiniteTargetCase{"NegativeInfiniteAngle", -kInf, 0.0,
                            "ArcMotion: arc_angle_rad must be finite (got -inf)"},
        NonFiniteTargetCase{"NaNRadius", 1.0, kNaN, "ArcMotion: radius_m must be finite (got nan)"},
        NonFiniteTargetCase{"InfiniteRadius", 1.0, kInf, "ArcMotion: radius_m must be finite (got inf)"},
        NonFiniteTargetCase{"NegativeInfiniteRadius", 1.0, -kInf, "ArcMotion: radius_m must be finite (got -inf)"}),
    [](const ::testing::TestParamInfo<NonFiniteTargetCase>& info) { return std::string(info.param.name); });

// One heading that glitches to NaN or infinity on the way must neither stay
// in the angle turned or the filter nor keep the arc from finishing.
TEST_F(ArcMotionTest, HeadingThatGlitchesOnceStillFinishesOnTarget) {
  for (const double glitch : {kNaN, kInf}) {
    auto motion = makeMotion(arc(0.5 * kPi, 0.5));
    closeTheLoop(/*wrapped_source=*/false);
    for (int cycle = 0; cycle < 20; ++cycle) {
      motion->update(kDt);
    }
    odometry.absolute_heading_script = {glitch};

    runToCompletion(*motion);

    ASSERT_TRUE(motion->isFinished()) << glitch;
    EXPECT_LE(std::abs(plant_heading_rad - 0.5 * kPi), pid_config.angle_tolerance_rad) << glitch;
    for (const ArcMotionTelemetry& record : motion->getTelemetry()) {
      ASSERT_TRUE(std::isfinite(record.filtered_velocity_radps)) << glitch;
      ASSERT_TRUE(std::isfinite(record.cmd_wz_radps) && std::isfinite(record.cmd_vx_mps)) << glitch;
    }
    plant_heading_rad = 0.0;
    plant_x_m = 0.0;
    plant_y_m = 0.0;
    odometry.absolute_heading = 0.0;
  }
}

// A warm start from a NaN rate would jump the profile to its goal and leave
// the filter NaN, so the arc could never finish again.
TEST_F(ArcMotionTest, StartWarmRefusesAnInitialRateThatIsNotFinite) {
  auto motion = makeMotion(arc(0.0, 0.5));
  motion->update(kDt);  // completes at once
  fakes::expectWarmStartRefusesNonFiniteVelocity(*motion, log, "ArcMotion", "initial_angular_velocity");
  EXPECT_TRUE(motion->hasReachedAngle());
}

// A dt that is not finite and positive is skipped without a trace: no
// drive or odometry call, no log line, no record, no time.
TEST_F(ArcMotionTest, UnusableDtIsSkippedSilently) {
  fakes::ScopedLogCapture capture;
  auto motion = makeMotion(arc(1.0, 0.5));
  motion->update(kDt);
  log.clear();
  log.calls.reserve(64);
  drive.setVelocity(ChassisVelocity{9.0, 9.0, 9.0});

  fakes::AllocationCounter counter;
  for (const double dt : {0.0, -kDt, kNaN, kInf, -kInf}) {
    motion->update(dt);
  }
  const std::size_t allocations = counter.allocations();

  EXPECT_EQ(allocations, 0u);
  EXPECT_TRUE(capture.lines().empty());
  EXPECT_TRUE(log.calls.empty());
  expectVelocity(drive.target_velocity, 9.0, 9.0, 9.0);
  EXPECT_EQ(motion->getTelemetry().size(), 1u);

  motion->update(kDt);
  EXPECT_NEAR(motion->getTelemetry().back().time_s, 2 * kDt, kTight);
}

// Each cycle that does not grow the telemetry array allocates nothing:
// commanding cycles, the completing cycle and the finished hold.
TEST_F(ArcMotionTest, UpdateAllocatesOnlyForTelemetryGrowth) {
  log.calls.reserve(1 << 16);
  kinematics.commands.reserve(1 << 12);
  auto motion = makeMotion(arc(1.5 * kPi, 0.5, /*lateral=*/true));
  closeTheLoop(true);
  motion->start();

  int measured = 0;
  for (int cycle = 0; cycle < 800; ++cycle) {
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
  EXPECT_GT(measured, 780);
}

}  // namespace
