#include "diagonal_motion.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "allocation_counter.hpp"
#include "angle_wrap.hpp"
#include "drive.hpp"
#include "drive_switches.hpp"
#include "fake_platform.hpp"
#include "motion_test_support.hpp"
#include "log_capture.hpp"
#include "pid_controller.hpp"

namespace {

namespace fakes = libvela::testing;
using fakes::CallKind;
using fakes::concat;
using fakes::expectVelocity;
using fakes::kBemfSuffix;
using fakes::kDriveUpdate;
using fakes::kDt;
using fakes::kInf;
using fakes::kNaN;
using fakes::kTight;
using fakes::poseAt;
using fakes::runToCompletion;
using libvela::drive::ChassisVelocity;
using libvela::motion::AxisConstraints;
using libvela::motion::DiagonalMotion;
using libvela::motion::DiagonalMotionConfig;
using libvela::motion::DiagonalMotionTelemetry;
using libvela::motion::kPi;
using libvela::motion::kTwoPi;
using libvela::odometry::OdometryPose;


// The calls of one cycle that drives: the odometry is advanced before it is
// read, the heading comes from the absolute heading, and the drive's update
// reads the gyro, measures, then applies.
const std::vector<CallKind> kOdometryReads = {CallKind::OdometryUpdate, CallKind::OdometryGetPose,
                                              CallKind::OdometryGetAbsoluteHeading};
DiagonalMotionConfig diagonal(double angle_rad, double distance_m) {
  DiagonalMotionConfig config;
  config.angle_rad = angle_rad;
  config.distance_m = distance_m;
  return config;
}

class DiagonalMotionTest : public ::testing::Test, protected fakes::FakeRobot {
 protected:
  DiagonalMotionTest() { pid_config.linear = AxisConstraints{1.0, 1.0, 0.0}; }
  ~DiagonalMotionTest() override { libvela::drive::bemfDisabledFlag() = false; }

  std::unique_ptr<DiagonalMotion> makeMotion(const DiagonalMotionConfig& config) {
    return std::make_unique<DiagonalMotion>(libvela::motion::MotionContext{drive, odometry, pid_config}, config);
  }

  libvela::motion::UnifiedMotionPidConfig pid_config;
};

// 30° on a robot at rest, one turn and 0.1 rad past the held heading 0.
TEST_F(DiagonalMotionTest, FirstCycleFollowsProfileAlongDirectionAndHoldsAbsoluteHeading) {
  const double angle_rad = kPi / 6;
  auto motion = makeMotion(diagonal(angle_rad, 1.0));
  // Gains, feed-forward and limits are copied at construction.
  pid_config.distance.kp = 50.0;
  pid_config.velocity_ff = 3.0;
  pid_config.linear = AxisConstraints{0.001, 0.001, 0.0};
  pid_config.heading.kp = 40.0;
  odometry.absolute_heading = kTwoPi + 0.1;
  odometry.heading = 5.0;  // never read

  motion->update(kDt);

  // Lazy start (start pose), then one full cycle; never getHeading.
  EXPECT_EQ(log.kinds(), concat(concat({CallKind::OdometryGetPose}, kOdometryReads), kDriveUpdate));
  EXPECT_EQ(log.calls[1].args[0], kDt);

  ASSERT_EQ(motion->getTelemetry().size(), 1u);
  const DiagonalMotionTelemetry& record = motion->getTelemetry().front();
  // Setpoint (0.0002, 0.02); the distance PID adds 2 × 0.0002.
  EXPECT_NEAR(record.pid_primary_raw, 0.0204, kTight);
  EXPECT_EQ(record.cmd_vx_mps, std::cos(angle_rad) * record.pid_primary_raw * 1.0);
  EXPECT_EQ(record.cmd_vy_mps, std::sin(angle_rad) * record.pid_primary_raw * 1.0);
  EXPECT_NEAR(record.cmd_vx_mps, 0.0204 * std::sqrt(3.0) / 2, kTight);
  EXPECT_NEAR(record.cmd_vy_mps, 0.0102, kTight);
  // First heading step: kp × error, no derivative yet.
  EXPECT_NEAR(record.yaw_error_rad, -0.1, kTight);
  EXPECT_NEAR(record.pid_heading_raw, -0.2, kTight);
  EXPECT_EQ(record.cmd_wz_radps, record.pid_heading_raw);
  expectVelocity(drive.target_velocity, record.cmd_vx_mps, record.cmd_vy_mps, record.cmd_wz_radps);
  expectVelocity(kinematics.last_command, record.cmd_vx_mps, record.cmd_vy_mps, record.cmd_wz_radps);

  EXPECT_EQ(record.time_s, kDt);
  EXPECT_EQ(record.dt, kDt);
  EXPECT_EQ(record.target_m, 1.0);
  EXPECT_EQ(record.position_m, 0.0);
  EXPECT_NEAR(record.predicted_m, 0.0002, kTight);
  EXPECT_EQ(record.cross_track_m, 0.0);
  EXPECT_EQ(record.distance_error_m, 1.0);
  EXPECT_EQ(record.actual_error_m, 1.0);
  EXPECT_EQ(record.filtered_velocity_mps, 0.0);
  EXPECT_EQ(record.pid_cross_raw, 0.0);
  EXPECT_EQ(record.setpoint_position_m, record.predicted_m);
  EXPECT_NEAR(record.setpoint_velocity_mps, 0.02, kTight);
  EXPECT_EQ(record.heading_rad, kTwoPi + 0.1);  // as read, not wrapped
  EXPECT_EQ(record.speed_scale, 1.0);
  EXPECT_EQ(record.heading_scale, 1.0);
  EXPECT_FALSE(record.saturated);
  EXPECT_FALSE(motion->isFinished());
}

// A sideways run still uses the linear limit, not the lateral one, and the
// forward command is cos(π/2) × v: about 6e-17 of it, not exactly zero.
TEST_F(DiagonalMotionTest, QuarterTurnDirectionCommandsSidewaysWithinLinearLimit) {
  pid_config.lateral = AxisConstraints{0.1, 0.1, 0.0};
  auto motion = makeMotion(diagonal(kPi / 2, 5.0));

  for (int cycle = 0; cycle < 150; ++cycle) {
    motion->update(kDt);  // the robot never moves, so the command runs into the limit
  }

  const DiagonalMotionTelemetry& first = motion->getTelemetry().front();
  EXPECT_EQ(first.cmd_vy_mps, first.pid_primary_raw);
  EXPECT_EQ(first.cmd_vx_mps, std::cos(kPi / 2) * first.pid_primary_raw);
  const DiagonalMotionTelemetry& last = motion->getTelemetry().back();
  EXPECT_GT(last.pid_primary_raw, 1.0);
  EXPECT_EQ(last.cmd_vy_mps, 1.0);
  EXPECT_EQ(last.cmd_vx_mps, std::cos(kPi / 2));
  EXPECT_NEAR(last.cmd_vx_mps, 6.123233995736766e-17, 1e-30);
}

struct SpeedLimitCase {
  const char* name;
  double angle_rad;
  double distance_m;
  double speed_scale;
  double limit_mps;
};

class DiagonalMotionSpeedLimitTest : public DiagonalMotionTest,
                                     public ::testing::WithParamInterface<SpeedLimitCase> {};

// On a robot that never moves the PID keeps pushing, so the speed runs into
// the linear limit times the clamped speed scale, split over vx and vy.
TEST_P(DiagonalMotionSpeedLimitTest, ClampsSpeedToScaledLinearLimit) {
  const SpeedLimitCase& c = GetParam();
  DiagonalMotionConfig config = diagonal(c.angle_rad, c.distance_m);
  config.speed_scale = c.speed_scale;
  auto motion = makeMotion(config);

  for (int cycle = 0; cycle < 150; ++cycle) {
    motion->update(kDt);
  }

  const double sign = c.distance_m < 0.0 ? -1.0 : 1.0;
  bool clamped = false;
  for (const DiagonalMotionTelemetry& record : motion->getTelemetry()) {
    const double speed = sign * record.pid_primary_raw > c.limit_mps ? sign * c.limit_mps : record.pid_primary_raw;
    clamped = clamped || speed != record.pid_primary_raw;
    ASSERT_EQ(record.cmd_vx_mps, std::cos(c.angle_rad) * speed * 1.0);
    ASSERT_EQ(record.cmd_vy_mps, std::sin(c.angle_rad) * speed * 1.0);
    ASSERT_EQ(record.speed_scale, 1.0);  // the derating's scale, not the config's
  }
  EXPECT_TRUE(clamped);
}

INSTANTIATE_TEST_SUITE_P(Limits, DiagonalMotionSpeedLimitTest,
                         ::testing::Values(SpeedLimitCase{"Forward", 0.0, 5.0, 1.0, 1.0},
                                           SpeedLimitCase{"ThirtyDegrees", kPi / 6, 5.0, 1.0, 1.0},
                                           SpeedLimitCase{"BackwardsAtMinus120", -2 * kPi / 3, -5.0, 1.0, 1.0},
                                           SpeedLimitCase{"HalfScale", kPi / 4, 5.0, 0.5, 0.5},
                                           SpeedLimitCase{"ScaleAboveOne", kPi / 4, 5.0, 3.0, 1.0},
                                           SpeedLimitCase{"ZeroScale", kPi / 4, 5.0, 0.0, 0.01},
                                           SpeedLimitCase{"NegativeScale", kPi / 4, 5.0, -1.0, 0.01}),
                         [](const ::testing::TestParamInfo<SpeedLimitCase>& info) {
                           return std::string(info.param.name);
                         });

struct FrameCase {
  const char* name;
  double angle_rad;
  OdometryPose start;
  OdometryPose moved;
  double position_m;
  double cross_track_m;
};

class DiagonalMotionFrameTest : public DiagonalMotionTest, public ::testing::WithParamInterface<FrameCase> {};

// Progress and cross-track are measured in the frame of the pose at start
// (its heading from getPose), along the direction and across it to the
// left; neither the held heading nor the heading now plays a part.
TEST_P(DiagonalMotionFrameTest, MeasuresInStartFrameAlongTheDirection) {
  const FrameCase& c = GetParam();
  DiagonalMotionConfig config = diagonal(c.angle_rad, 1.0);
  config.target_heading_rad = 2.5;
  auto motion = makeMotion(config);
  odometry.pose = c.start;
  odometry.absolute_heading = -1.0;
  motion->start();
  odometry.pose = c.moved;

  motion->update(kDt);

  const DiagonalMotionTelemetry& record = motion->getTelemetry().front();
  // The start pose's heading is a float: allow for its rounding.
  EXPECT_NEAR(record.position_m, c.position_m, 1e-6);
  EXPECT_NEAR(record.cross_track_m, c.cross_track_m, 1e-6);
  EXPECT_EQ(record.distance_error_m, 1.0 - record.position_m);
  EXPECT_EQ(record.actual_error_m, record.distance_error_m);
  // The command keeps the direction's angle to the robot's own axes.
  const double speed = std::clamp(record.pid_primary_raw, -1.0, 1.0);
  EXPECT_EQ(record.cmd_vx_mps, std::cos(c.angle_rad) * speed * 1.0);
  EXPECT_EQ(record.cmd_vy_mps, std::sin(c.angle_rad) * speed * 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, DiagonalMotionFrameTest,
    ::testing::Values(
        FrameCase{"AlongThirtyDegrees", kPi / 6, poseAt(0, 0), poseAt(0.3464102f, 0.2f), 0.4, 0.0},
        FrameCase{"QuarterTurnMoveAlongX", kPi / 2, poseAt(0, 0), poseAt(0.3f, 0), 0.0, -0.3},
        FrameCase{"QuarterTurnMoveAlongY", kPi / 2, poseAt(0, 0), poseAt(0, 0.3f), 0.3, 0.0},
        FrameCase{"StartHeadingQuarterTurn", 0.0, poseAt(0, 0, static_cast<float>(kPi / 2)), poseAt(0.25f, 0.5f),
                  0.5, -0.25},
        FrameCase{"OffsetStartAndTurnedStart", kPi / 4, poseAt(1, 2, static_cast<float>(kPi)), poseAt(0, 1), 1.4142136,
                  0.0},
        FrameCase{"BackwardsDirection", kPi, poseAt(0, 0), poseAt(-0.5f, 0.1f), 0.5, -0.1}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

struct YawCase {
  const char* name;
  double target_heading_rad;
  double heading_rad;
  double yaw_error_rad;
  double tolerance;
};

class DiagonalMotionYawTest : public DiagonalMotionTest, public ::testing::WithParamInterface<YawCase> {};

// The IEEE remainder by 2π: whole turns vanish, and exactly half a turn
// keeps its sign (ties go to the even multiple, 0).
TEST_P(DiagonalMotionYawTest, WrapsHeadingErrorByRemainder) {
  const YawCase& c = GetParam();
  DiagonalMotionConfig config = diagonal(0.0, 1.0);
  config.target_heading_rad = c.target_heading_rad;
  auto motion = makeMotion(config);
  odometry.absolute_heading = c.heading_rad;

  motion->update(kDt);

  const DiagonalMotionTelemetry& record = motion->getTelemetry().front();
  EXPECT_NEAR(record.yaw_error_rad, c.yaw_error_rad, c.tolerance);
  EXPECT_EQ(record.heading_rad, c.heading_rad);
  libvela::motion::PidController fresh(pid_config.heading);
  EXPECT_EQ(record.pid_heading_raw, fresh.calculate(record.yaw_error_rad, kDt));
}

INSTANTIATE_TEST_SUITE_P(Headings, DiagonalMotionYawTest,
                         ::testing::Values(YawCase{"ExactlyPlusPi", 0.0, -kPi, kPi, 0.0},
                                           YawCase{"ExactlyMinusPi", 0.0, kPi, -kPi, 0.0},
                                           YawCase{"WholeTurnsApart", 0.3, 0.3 + 2 * kTwoPi, 0.0, 1e-15},
                                           YawCase{"WholeTurnBehind", 0.3, 0.3 - kTwoPi, 0.0, 1e-15},
                                           YawCase{"ThreeQuarterTurn", 3 * kPi / 2, 0.0, -kPi / 2, kTight},
                                           YawCase{"Small", 0.25, 0.0, 0.25, 0.0}),
                         [](const ::testing::TestParamInfo<YawCase>& info) { return std::string(info.param.name); });

TEST_F(DiagonalMotionTest, CompletesAtRestWithZeroDistanceAndAlwaysHardStops) {
  pid_config = {};  // zero limits: never consulted by a cycle that completes
  auto motion = makeMotion(DiagonalMotionConfig{});
  motion->start();
  drive.vx_pid.integral = 0.5;  // marks whether the drive's loops were reset
  odometry.absolute_heading = 1.0;  // the heading error plays no part
  log.clear();

  motion->update(kDt);

  EXPECT_EQ(log.kinds(), concat(concat(kOdometryReads, {CallKind::KinematicsHardStop}), kDriveUpdate));
  EXPECT_EQ(log.calls.back().args[3], kDt);
  EXPECT_TRUE(motion->isFinished());
  EXPECT_TRUE(motion->getTelemetry().empty());
  ASSERT_EQ(kinematics.commands.size(), 1u);
  expectVelocity(kinematics.commands[0], 0.0, 0.0, 0.0);
  EXPECT_EQ(drive.vx_pid.integral, 0.0);

  // Finished: hold at zero, driving only on a usable dt, reading no odometry.
  log.clear();
  drive.setVelocity(ChassisVelocity{1.0, 1.0, 1.0});
  motion->update(kDt);
  EXPECT_EQ(log.kinds(), kDriveUpdate);
  expectVelocity(drive.target_velocity, 0.0, 0.0, 0.0);
  log.clear();
  for (const double dt : {0.0, -kDt, kNaN, kInf}) {
    drive.setVelocity(ChassisVelocity{1.0, 1.0, 1.0});
    motion->update(dt);
    expectVelocity(drive.target_velocity, 0.0, 0.0, 0.0);
  }
  EXPECT_TRUE(log.calls.empty());

  // A finished motion never runs again.
  motion->start();
  motion->update(kDt);
  EXPECT_EQ(log.kinds(), kDriveUpdate);
  EXPECT_TRUE(motion->isFinished());
  EXPECT_TRUE(motion->getTelemetry().empty());
}

struct CompletionCase {
  const char* name;
  double tolerance_m;
  double dt;
  bool completes;
};

class DiagonalMotionCompletionTest : public DiagonalMotionTest,
                                     public ::testing::WithParamInterface<CompletionCase> {};

// A robot that jumps 0.25 m of a 0.5 m diagonal within one cycle: the jump
// sets the filtered velocity to 0.3 × 0.25 / dt, so dt 3.75 s gives exactly
// 0.02 m/s and dt 4 s gives 0.01875 m/s. Completion needs the remaining
// 0.25 m within the tolerance (inclusive) and the velocity below 0.02
// (strict), both read this cycle.
TEST_P(DiagonalMotionCompletionTest, NeedsToleranceInclusiveAndSettlingStrict) {
  const CompletionCase& c = GetParam();
  auto motion = makeMotion(diagonal(0.0, 0.5));
  motion->start();
  odometry.pose = poseAt(0.25f, 0.0f);
  pid_config.distance_tolerance_m = c.tolerance_m;
  log.clear();

  motion->update(c.dt);

  EXPECT_EQ(motion->isFinished(), c.completes);
  EXPECT_EQ(log.count(CallKind::KinematicsHardStop), c.completes ? 1u : 0u);
  if (c.completes) {
    EXPECT_TRUE(motion->getTelemetry().empty());
    expectVelocity(kinematics.last_command, 0.0, 0.0, 0.0);
  } else {
    ASSERT_EQ(motion->getTelemetry().size(), 1u);
    EXPECT_EQ(motion->getTelemetry().front().distance_error_m, 0.25);
    EXPECT_EQ(motion->getTelemetry().front().filtered_velocity_mps, 0.3 * (0.25 / c.dt));
  }
}

INSTANTIATE_TEST_SUITE_P(Bounds, DiagonalMotionCompletionTest,
                         ::testing::Values(CompletionCase{"AtToleranceAndSettled", 0.25, 4.0, true},
                                           CompletionCase{"JustBeyondTolerance", std::nextafter(0.25, 0.0), 4.0,
                                                          false},
                                           CompletionCase{"VelocityAtBound", 0.25, 3.75, false},
                                           CompletionCase{"ToleranceRaisedPastFastRobot", 1.0, 0.5, false}),
                         [](const ::testing::TestParamInfo<CompletionCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(DiagonalMotionTest, FirstUpdateWithBadDtStartsThenOnlySkips) {
  fakes::ScopedLogCapture capture;  // the facade is off in this executable: nothing reaches it
  odometry.pose = poseAt(0.5f, -0.5f, 0.25f);
  drive.wz_pid.integral = 0.5;
  auto motion = makeMotion(diagonal(0.0, 1.0));
  drive.setVelocity(ChassisVelocity{9.0, 9.0, 9.0});

  motion->update(0.0);

  EXPECT_EQ(log.kinds(), std::vector<CallKind>{CallKind::OdometryGetPose});
  EXPECT_EQ(drive.wz_pid.integral, 0.0);
  expectVelocity(drive.target_velocity, 9.0, 9.0, 9.0);
  EXPECT_TRUE(capture.lines().empty());

  // Started from that pose: not moved, so no progress yet.
  log.clear();
  log.calls.reserve(64);
  fakes::AllocationCounter counter;
  for (const double dt : {-kDt, kNaN, kInf, -kInf}) {
    motion->update(dt);
  }
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_TRUE(log.calls.empty());
  expectVelocity(drive.target_velocity, 9.0, 9.0, 9.0);
  EXPECT_TRUE(motion->getTelemetry().empty());

  motion->update(kDt);
  ASSERT_EQ(motion->getTelemetry().size(), 1u);
  EXPECT_EQ(motion->getTelemetry().front().time_s, kDt);  // the skipped cycles added no time
  EXPECT_EQ(motion->getTelemetry().front().position_m, 0.0);
}

TEST_F(DiagonalMotionTest, SaturationDeratingShapesFollowingCommands) {
  const double angle_rad = kPi / 3;
  kinematics.saturated = true;
  odometry.absolute_heading = 0.02;  // heading error -0.02: beyond the derating bound
  auto motion = makeMotion(diagonal(angle_rad, 5.0));

  for (int cycle = 0; cycle < 3; ++cycle) {
    motion->update(kDt);
  }
  // The derating settings are read on every step.
  pid_config.saturation_derating_factor = 0.5;
  for (int cycle = 0; cycle < 4; ++cycle) {
    motion->update(kDt);
  }

  const auto& telemetry = motion->getTelemetry();
  ASSERT_EQ(telemetry.size(), 7u);
  const double expected_speed_scales[] = {1.0, 0.9, 0.81, 0.729, 0.3645, 0.2, 0.2};
  const double expected_heading_scales[] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.85};
  for (std::size_t i = 0; i < telemetry.size(); ++i) {
    const DiagonalMotionTelemetry& record = telemetry[i];
    const double speed = std::min(record.pid_primary_raw, 1.0);
    EXPECT_NEAR(record.speed_scale, expected_speed_scales[i], kTight) << "cycle " << i + 1;
    EXPECT_NEAR(record.heading_scale, expected_heading_scales[i], kTight) << "cycle " << i + 1;
    EXPECT_TRUE(record.saturated);
    EXPECT_EQ(record.cmd_vx_mps, std::cos(angle_rad) * speed * record.speed_scale) << "cycle " << i + 1;
    EXPECT_EQ(record.cmd_vy_mps, std::sin(angle_rad) * speed * record.speed_scale) << "cycle " << i + 1;
    EXPECT_EQ(record.cmd_wz_radps, record.pid_heading_raw * record.heading_scale) << "cycle " << i + 1;
  }
  EXPECT_GT(std::abs(telemetry.back().pid_heading_raw), 0.0);
}

TEST_F(DiagonalMotionTest, WithoutDistanceTargetRunsOnWithoutGuardOrHardStop) {
  libvela::drive::bemfDisabledFlag() = true;
  DiagonalMotionConfig config = diagonal(kPi / 4, 0.5);
  config.has_distance_target = false;
  auto motion = makeMotion(config);
  closeTheLoop();

  EXPECT_NO_THROW(motion->start());
  for (int cycle = 0; cycle < 3100; ++cycle) {
    motion->update(kDt);
  }

  // Settled on the goal long ago, yet only the caller ends this motion; and
  // every record is kept.
  EXPECT_FALSE(motion->isFinished());
  EXPECT_NEAR(plant_x_m, 0.5 * std::cos(kPi / 4), 1e-3);
  EXPECT_NEAR(plant_y_m, 0.5 * std::sin(kPi / 4), 1e-3);
  EXPECT_EQ(log.count(CallKind::KinematicsHardStop), 0u);
  const auto& telemetry = motion->getTelemetry();
  ASSERT_EQ(telemetry.size(), 3100u);
  EXPECT_EQ(telemetry.front().time_s, kDt);
  EXPECT_NEAR(telemetry.back().time_s, 3100 * kDt, 1e-9);
  EXPECT_LT(std::abs(telemetry.back().filtered_velocity_mps), 0.02);
}

struct ClosedLoopCase {
  const char* name;
  double angle_rad;
  double distance_m;
  double start_heading_rad;
  double target_heading_rad;
};

class DiagonalMotionClosedLoopTest : public DiagonalMotionTest,
                                     public ::testing::WithParamInterface<ClosedLoopCase> {};

TEST_P(DiagonalMotionClosedLoopTest, FinishesWithinToleranceAlongTheStartFrameDirection) {
  const ClosedLoopCase& c = GetParam();
  pid_config.linear = AxisConstraints{0.6, 1.5, 3.0};
  DiagonalMotionConfig config = diagonal(c.angle_rad, c.distance_m);
  config.target_heading_rad = c.target_heading_rad;
  auto motion = makeMotion(config);
  closeTheLoop(0.3, -0.2, c.start_heading_rad);

  const int cycles = runToCompletion(*motion);

  ASSERT_TRUE(motion->isFinished()) << "not finished after " << cycles << " cycles";
  // Measured independently of the motion, from the plant's own position.
  const double start_heading = static_cast<double>(static_cast<float>(c.start_heading_rad));
  const double direction = start_heading + c.angle_rad;
  const double dx = plant_x_m - static_cast<double>(0.3f);
  const double dy = plant_y_m - static_cast<double>(-0.2f);
  const double progress = std::cos(direction) * dx + std::sin(direction) * dy;
  EXPECT_LE(std::abs(c.distance_m - progress), pid_config.distance_tolerance_m + 1e-6);
  EXPECT_NEAR(std::remainder(plant_heading_rad - c.target_heading_rad, kTwoPi), 0.0, 0.05);
  EXPECT_EQ(log.count(CallKind::KinematicsHardStop), 1u);

  const auto& telemetry = motion->getTelemetry();
  EXPECT_EQ(telemetry.size(), static_cast<std::size_t>(cycles - 1));
  EXPECT_NEAR(telemetry.back().position_m, progress, 1e-3);
  for (std::size_t i = 0; i < 25; ++i) {
    EXPECT_GT(telemetry[i].setpoint_velocity_mps * c.distance_m, 0.0) << "cycle " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, DiagonalMotionClosedLoopTest,
    ::testing::Values(ClosedLoopCase{"ThirtyDegrees", kPi / 6, 0.8, 0.0, 0.0},
                      ClosedLoopCase{"Sideways", kPi / 2, 0.4, 0.0, 0.0},
                      ClosedLoopCase{"BackwardsAtMinus120", -2 * kPi / 3, -0.5, 0.0, 0.0},
                      ClosedLoopCase{"FromTurnedStartHoldingIt", kPi / 4, 0.6, 1.0, 1.0},
                      // Held heading 2π away from the start heading: the
                      // same direction on the floor, no turn.
                      ClosedLoopCase{"HeadingAWholeTurnAway", -kPi / 4, 0.5, 0.5, 0.5 + kTwoPi},
                      // Turning on the way bends the path, but progress is
                      // still measured along the start frame's direction.
                      ClosedLoopCase{"TurningToANewHeading", kPi / 3, 0.6, 0.0, 0.4}),
    [](const ::testing::TestParamInfo<ClosedLoopCase>& info) { return std::string(info.param.name); });

enum class StartKind { Start, LazyStart };

struct GuardCase {
  const char* name;
  StartKind start;
  bool has_distance_target;
  bool throws;
};

class DiagonalMotionBemfGuardTest : public DiagonalMotionTest, public ::testing::WithParamInterface<GuardCase> {
 protected:
  static void run(DiagonalMotion& motion, StartKind start) {
    if (start == StartKind::Start) {
      motion.start();
    } else {
      motion.update(kDt);
    }
  }
};

TEST_P(DiagonalMotionBemfGuardTest, ThrowsBeforeChangingAnything) {
  const GuardCase& c = GetParam();
  DiagonalMotionConfig config = diagonal(kPi / 4, 1.0);
  config.has_distance_target = c.has_distance_target;
  auto motion = makeMotion(config);
  libvela::drive::bemfDisabledFlag() = true;
  drive.vx_pid.integral = 0.5;

  if (!c.throws) {
    EXPECT_NO_THROW(run(*motion, c.start));
    EXPECT_EQ(drive.vx_pid.integral, 0.0);
    return;
  }
  try {
    run(*motion, c.start);
    FAIL() << "no exception";
  } catch (const std::logic_error& error) {
    EXPECT_EQ(std::string(error.what()), "DiagonalMotion with distance target" + kBemfSuffix);
  }
  EXPECT_TRUE(log.calls.empty());
  EXPECT_EQ(drive.vx_pid.integral, 0.5);
  EXPECT_FALSE(motion->isFinished());
  EXPECT_TRUE(motion->getTelemetry().empty());

  // Still not started: with the flag cleared, the first update starts it.
  libvela::drive::bemfDisabledFlag() = false;
  motion->update(kDt);
  EXPECT_EQ(log.count(CallKind::OdometryGetPose), 2u);
  EXPECT_EQ(drive.vx_pid.integral, 0.0);
  EXPECT_EQ(motion->getTelemetry().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Guard, DiagonalMotionBemfGuardTest,
                         ::testing::Values(GuardCase{"Start", StartKind::Start, true, true},
                                           GuardCase{"StartWithoutTarget", StartKind::Start, false, false},
                                           GuardCase{"LazyStart", StartKind::LazyStart, true, true},
                                           GuardCase{"LazyStartWithoutTarget", StartKind::LazyStart, false, false}),
                         [](const ::testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.name); });

TEST_F(DiagonalMotionTest, StartedMotionRunsOnWhenBemfIsDisabledLater) {
  auto motion = makeMotion(diagonal(0.0, 1.0));
  motion->start();
  libvela::drive::bemfDisabledFlag() = true;
  EXPECT_NO_THROW(motion->start());
  EXPECT_NO_THROW(motion->update(kDt));
  EXPECT_EQ(motion->getTelemetry().size(), 1u);
}

struct BadLimitsCase {
  const char* name;
  AxisConstraints linear;
  const char* message;
};

class DiagonalMotionBadLimitsTest : public DiagonalMotionTest, public ::testing::WithParamInterface<BadLimitsCase> {};

// The profile refuses the limits on every cycle that does not complete
// first; the cycle's measuring steps (and the heading PID, which runs before
// the profile) have taken effect, the drive has not been touched. A robot
// that jumps onto its goal still completes once the filtered velocity,
// which went on running, has settled: 1.5 × 0.7^k falls below 0.02 at k = 13.
TEST_P(DiagonalMotionBadLimitsTest, ProfileRefusesEachCycleAndCommandsNothing) {
  const BadLimitsCase& c = GetParam();
  pid_config = {};
  pid_config.linear = c.linear;
  pid_config.lateral = AxisConstraints{1.0, 1.0, 0.0};  // not the diagonal's limits
  auto motion = makeMotion(diagonal(0.0, 0.1));
  motion->start();
  drive.setVelocity(ChassisVelocity{9.0, 9.0, 9.0});
  log.clear();
  odometry.pose = poseAt(0.1f, 0.0f);

  int refused = 0;
  for (int cycle = 0; cycle < 100 && !motion->isFinished(); ++cycle) {
    try {
      motion->update(kDt);
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
      ++refused;
    }
  }

  EXPECT_EQ(refused, 13);
  std::vector<CallKind> expected;
  for (int cycle = 0; cycle < refused; ++cycle) {
    expected = concat(expected, kOdometryReads);
  }
  // The completing cycle hard-stops and commands zero.
  expected = concat(concat(concat(expected, kOdometryReads), {CallKind::KinematicsHardStop}), kDriveUpdate);
  EXPECT_EQ(log.kinds(), expected);
  ASSERT_EQ(kinematics.commands.size(), 1u);
  expectVelocity(kinematics.commands[0], 0.0, 0.0, 0.0);
  EXPECT_TRUE(motion->getTelemetry().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Limits, DiagonalMotionBadLimitsTest,
    ::testing::Values(BadLimitsCase{"DefaultTuningRecord", {}, "TrapezoidalProfile: max_velocity must be positive"},
                      BadLimitsCase{"ZeroAcceleration", {1.0, 0.0, 0.0},
                                    "TrapezoidalProfile: max_acceleration must be positive"},
                      BadLimitsCase{"NegativeDeceleration", {1.0, 1.0, -0.5},
                                    "TrapezoidalProfile: max_deceleration must be >= 0"}),
    [](const ::testing::TestParamInfo<BadLimitsCase>& info) { return std::string(info.param.name); });

struct NonFiniteTargetCase {
  const char* name;
  double angle_rad;
  double distance_m;
  double target_heading_rad;
  const char* message;
};

class DiagonalMotionNonFiniteTargetTest : public DiagonalMotionTest,
                                          public ::testing::WithParamInterface<NonFiniteTargetCase> {};

// A target that can never be reached would leave the robot driving for ever:
// every start refuses it before it changes anything.
TEST_P(DiagonalMotionNonFiniteTargetTest, EveryStartRefusesItAndLeavesTheMotionNotStarted) {
  const NonFiniteTargetCase& c = GetParam();
  DiagonalMotionConfig config = diagonal(c.angle_rad, c.distance_m);
  config.target_heading_rad = c.target_heading_rad;
  auto motion = makeMotion(config);
  drive.vx_pid.integral = 0.5;

  for (const bool lazy : {false, true}) {
    try {
      lazy ? motion->update(kDt) : motion->start();
      FAIL() << "no exception";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
  EXPECT_TRUE(log.calls.empty());
  EXPECT_EQ(drive.vx_pid.integral, 0.5);
  EXPECT_TRUE(motion->getTelemetry().empty());
  EXPECT_FALSE(motion->isFinished());

  // The BEMF guard comes first.
  libvela::drive::bemfDisabledFlag() = true;
  EXPECT_THROW(motion->start(), std::logic_error);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, DiagonalMotionNonFiniteTargetTest,
    ::testing::Values(
        NonFiniteTargetCase{"NaNAngle", kNaN, 1.0, 0.0, "DiagonalMotion: angle_rad must be finite (got nan)"},
        NonFiniteTargetCase{"InfiniteAngle", kInf, 1.0, 0.0, "DiagonalMotion: angle_rad must be finite (got inf)"},
        NonFiniteTargetCase{"NaNDistance", 0.5, kNaN, 0.0, "DiagonalMotion: distance_m must be finite (got nan)"},
        NonFiniteTargetCase{"NegativeInfiniteDistance", 0.5, -kInf, 0.0,
                            "DiagonalMotion: distance_m must be finite (got -inf)"},
        NonFiniteTargetCase{"NaNHeading", 0.5, 1.0, kNaN,
                            "DiagonalMotion: target_heading_rad must be finite (got nan)"},
        NonFiniteTargetCase{"InfiniteHeading", 0.5, 1.0, kInf,
                            "DiagonalMotion: target_heading_rad must be finite (got inf)"}),
    [](const ::testing::TestParamInfo<NonFiniteTargetCase>& info) { return std::string(info.param.name); });

// Each cycle that does not grow the telemetry array must allocate nothing:
// commanded cycles with derating, the completing cycle and the finished hold.
TEST_F(DiagonalMotionTest, UpdateAllocatesOnlyForTelemetryGrowth) {
  log.calls.reserve(1 << 16);
  kinematics.commands.reserve(1 << 12);
  kinematics.saturated_script = {true, true, true, true, true, true, true, true};
  auto motion = makeMotion(diagonal(kPi / 6, 0.3));
  closeTheLoop(0.0, 0.0, 0.25);  // a heading error to derate on
  motion->start();

  int measured = 0;
  for (int cycle = 0; cycle < 1500; ++cycle) {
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
  EXPECT_GT(measured, 1400);
  EXPECT_LT(motion->getTelemetry()[8].speed_scale, 1.0);  // it did derate
}

}  // namespace
