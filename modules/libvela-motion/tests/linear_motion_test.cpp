/*
 * Exercises LinearMotion against a fake robot. Each test builds a motion from a config plus the
 * fixture's shared drive, odometry and tuning record, steps it with update, and then checks three
 * things: the calls logged by the fakes, the telemetry records, and the drive and kinematics
 * commands. A motion starts explicitly, lazily on its first update, or warm from a given velocity.
 * Each cycle it runs a trapezoidal profile plus PID, and it finishes once the distance is within
 * tolerance and the filtered velocity has settled. Parameterised suites cover frames, speed
 * limits, closed-loop runs, the bemf guard, bad limits and non-finite targets; single tests cover
 * overrides, derating, telemetry trimming and allocation.
 */
#include "linear_motion.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "allocation_counter.hpp"
#include "angle_wrap.hpp"
#include "drive.hpp"
#include "drive_switches.hpp"
#include "fake_platform.hpp"
#include "log_capture.hpp"
#include "motion_test_support.hpp"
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
using fakes::kOdometryReads;
using fakes::kTight;
using fakes::poseAt;
using fakes::runToCompletion;
using libvela::drive::ChassisVelocity;
using libvela::motion::AxisConstraints;
using libvela::motion::kPi;
using libvela::motion::LinearAxis;
using libvela::motion::LinearMotion;
using libvela::motion::LinearMotionConfig;
using libvela::motion::LinearMotionTelemetry;
using libvela::odometry::OdometryPose;


// Fixture shared by every suite; it inherits the fake drive, odometry, kinematics, call log and
// plant from FakeRobot, so each test starts with fresh fakes.
class LinearMotionTest : public ::testing::Test, protected fakes::FakeRobot {
 protected:
  // Gives the forward axis a 1 m/s, 1 m/s² limit with zero deceleration. Tests that need other
  // limits overwrite pid_config before makeMotion, because the limits are copied at construction.
  LinearMotionTest() { pid_config.linear = AxisConstraints{1.0, 1.0, 0.0}; }
  // The bemf flag is process-wide state; clearing it here keeps a test that sets it from tripping
  // the guards of later tests.
  ~LinearMotionTest() override { libvela::drive::bemfDisabledFlag() = false; }

  // The motion is handed pid_config itself. Values it reads per cycle, such as the distance
  // tolerance and the derating factor, follow later edits to pid_config, while gains and axis
  // limits do not.
  std::unique_ptr<LinearMotion> makeMotion(const LinearMotionConfig& config) {
    return std::make_unique<LinearMotion>(libvela::motion::MotionContext{drive, odometry, pid_config}, config);
  }

  // Only the distance is set; every other field keeps the LinearMotionConfig default.
  static LinearMotionConfig forward(double distance_m) {
    LinearMotionConfig config;
    config.distance_m = distance_m;
    return config;
  }

  // Tuning record shared with each motion made by makeMotion.
  libvela::motion::UnifiedMotionPidConfig pid_config;
};

TEST_F(LinearMotionTest, FirstCycleOfOneMetreMotionFollowsProfileAndPid) {
  auto motion = makeMotion(forward(1.0));
  // Gains, feed-forward and axis limits are copied at construction.
  pid_config.distance.kp = 50.0;
  pid_config.velocity_ff = 3.0;
  pid_config.linear = AxisConstraints{0.001, 0.001, 0.0};
  pid_config.heading.kp = 40.0;

  // This first update also performs the lazy start, so no explicit start call is needed.
  motion->update(kDt);

  // Lazy start (start pose), then one full cycle.
  EXPECT_EQ(log.kinds(), concat(concat({CallKind::OdometryGetPose}, kOdometryReads), kDriveUpdate));
  // The second logged call, the first of the cycle's odometry reads, receives the step dt.
  EXPECT_EQ(log.calls[1].args[0], kDt);
  // With the constructor's limits, one 0.02 s step gives a setpoint velocity of 0.02 and a
  // position of 0.5 × 1 × 0.02² = 0.0002. The command 0.0204 is that velocity plus 2 × 0.0002, the
  // same split the lateral test spells out.
  expectVelocity(drive.target_velocity, 0.0204, 0.0, 0.0);
  // The default velocity loops pass the target through to the kinematics.
  expectVelocity(kinematics.last_command, 0.0204, 0.0, 0.0);
  EXPECT_FALSE(motion->isFinished());

  ASSERT_EQ(motion->getTelemetry().size(), 1u);
  const LinearMotionTelemetry& record = motion->getTelemetry().front();
  // time_s accumulates the dt of each executed cycle, so after one cycle it equals dt.
  EXPECT_NEAR(record.time_s, 0.02, kTight);
  EXPECT_NEAR(record.dt, 0.02, kTight);
  EXPECT_NEAR(record.target_m, 1.0, kTight);
  EXPECT_NEAR(record.position_m, 0.0, kTight);
  // predicted_m equals the profile's setpoint position on this cycle.
  EXPECT_NEAR(record.predicted_m, 0.0002, kTight);
  EXPECT_NEAR(record.cross_track_m, 0.0, kTight);
  // Both error fields are the target minus the measured position 0 here.
  EXPECT_NEAR(record.distance_error_m, 1.0, kTight);
  EXPECT_NEAR(record.actual_error_m, 1.0, kTight);
  EXPECT_NEAR(record.yaw_error_rad, 0.0, kTight);
  EXPECT_NEAR(record.filtered_velocity_mps, 0.0, kTight);
  EXPECT_NEAR(record.cmd_vx_mps, 0.0204, kTight);
  EXPECT_NEAR(record.cmd_vy_mps, 0.0, kTight);
  EXPECT_NEAR(record.cmd_wz_radps, 0.0, kTight);
  EXPECT_NEAR(record.pid_primary_raw, 0.0204, kTight);
  EXPECT_NEAR(record.pid_cross_raw, 0.0, kTight);
  EXPECT_NEAR(record.pid_heading_raw, 0.0, kTight);
  EXPECT_NEAR(record.setpoint_position_m, 0.0002, kTight);
  EXPECT_NEAR(record.setpoint_velocity_mps, 0.02, kTight);
  EXPECT_NEAR(record.heading_rad, 0.0, kTight);
  // Nothing has reported saturation yet, so both derating scales stay at 1.
  EXPECT_EQ(record.speed_scale, 1.0);
  EXPECT_EQ(record.heading_scale, 1.0);
  EXPECT_FALSE(record.saturated);
}

// The lateral axis takes its profile limits from pid_config.lateral, not linear, and commands vy
// instead of vx.
TEST_F(LinearMotionTest, LateralAxisCommandsVyFromLateralLimits) {
  pid_config.lateral = AxisConstraints{0.5, 2.0, 0.0};
  LinearMotionConfig config = forward(1.0);
  config.axis = LinearAxis::Lateral;
  auto motion = makeMotion(config);

  motion->update(kDt);

  // Lateral acceleration 2: setpoint (0.0004, 0.04), PID 2 × 0.0004.
  const LinearMotionTelemetry& record = motion->getTelemetry().front();
  EXPECT_NEAR(record.pid_primary_raw, 0.0408, kTight);
  EXPECT_NEAR(record.setpoint_velocity_mps, 0.04, kTight);
  // Only vy carries the command; vx and wz stay at zero.
  expectVelocity(drive.target_velocity, 0.0, 0.0408, 0.0);
}

// One frame case: a start pose, a moved pose, and the along-axis position and cross-track expected
// once the robot goes from start to moved in the frame of the target heading.
struct FrameCase {
  const char* name;
  LinearAxis axis;
  double target_heading_rad;
  OdometryPose start;
  OdometryPose moved;
  double position_m;
  double cross_track_m;
};

class LinearMotionFrameTest : public LinearMotionTest, public ::testing::WithParamInterface<FrameCase> {};

// Two motions share the start pose. One targets exactly the expected position and must already
// count as reached; the other targets 1 m and must not, and it then records the measured position
// and cross-track.
TEST_P(LinearMotionFrameTest, MeasuresAlongAxisOfTargetHeading) {
  const FrameCase& c = GetParam();
  pid_config.lateral = AxisConstraints{1.0, 1.0, 0.0};
  LinearMotionConfig config = forward(1.0);
  config.axis = c.axis;
  config.target_heading_rad = c.target_heading_rad;
  auto moving = makeMotion(config);
  config.distance_m = c.position_m;
  auto arrived = makeMotion(config);

  odometry.pose = c.start;
  // The odometry heading equals the target heading, so the yaw error plays no part.
  odometry.heading = c.target_heading_rad;
  // Both starts read c.start; the pose moves only afterwards, so both motions measure from it.
  moving->start();
  arrived->start();
  odometry.pose = c.moved;

  // hasReachedDistance reads the current pose directly, with no update in between.
  EXPECT_TRUE(arrived->hasReachedDistance());
  EXPECT_FALSE(moving->hasReachedDistance());
  moving->update(kDt);
  const LinearMotionTelemetry& record = moving->getTelemetry().front();
  EXPECT_NEAR(record.position_m, c.position_m, 1e-9);
  EXPECT_NEAR(record.cross_track_m, c.cross_track_m, 1e-9);
  // Both errors are 1 minus the measured position, since no other source of error is present.
  EXPECT_NEAR(record.distance_error_m, 1.0 - c.position_m, 1e-9);
  EXPECT_NEAR(record.actual_error_m, 1.0 - c.position_m, 1e-9);
}

// For Forward, position is cos(h)·dx + sin(h)·dy and cross-track is cos(h)·dy − sin(h)·dx, so at h
// = π/2 a 0.5 move along x gives position 0 and cross-track −0.5. For Lateral the roles swap, so
// at h = π/2 the move (0.5, 0.25) gives position −0.5 and cross-track 0.25.
INSTANTIATE_TEST_SUITE_P(
    Frames, LinearMotionFrameTest,
    ::testing::Values(
        FrameCase{"QuarterTurnMoveAlongY", LinearAxis::Forward, kPi / 2, poseAt(0, 0), poseAt(0, 0.5f), 0.5, 0.0},
        FrameCase{"QuarterTurnMoveAlongX", LinearAxis::Forward, kPi / 2, poseAt(0, 0), poseAt(0.5f, 0), 0.0, -0.5},
        FrameCase{"FromOffsetStartPose", LinearAxis::Forward, 0.0, poseAt(1, 2), poseAt(1.25f, 1.5f), 0.25, -0.5},
        FrameCase{"LateralAxis", LinearAxis::Lateral, 0.0, poseAt(0, 0), poseAt(0.25f, 0.5f), 0.5, 0.25},
        FrameCase{"LateralQuarterTurn", LinearAxis::Lateral, kPi / 2, poseAt(0, 0), poseAt(0.5f, 0.25f), -0.5,
                  0.25}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

// limit_mps is the expected bound on the along-axis command: the axis limit times speed_scale
// after the scale is clamped.
struct SpeedLimitCase {
  const char* name;
  LinearAxis axis;
  double distance_m;
  double speed_scale;
  double limit_mps;
};

class LinearMotionSpeedLimitTest : public LinearMotionTest,
                                   public ::testing::WithParamInterface<SpeedLimitCase> {};

// On a robot that never moves the PID keeps pushing, so the command runs
// into the axis limit times the clamped speed scale.
TEST_P(LinearMotionSpeedLimitTest, ClampsCommandToScaledAxisLimit) {
  const SpeedLimitCase& c = GetParam();
  pid_config.linear = AxisConstraints{1.0, 1.0, 0.0};
  // Lateral limits differ from the forward ones, so each axis case shows which record it uses.
  pid_config.lateral = AxisConstraints{0.5, 2.0, 0.0};
  LinearMotionConfig config = forward(c.distance_m);
  config.axis = c.axis;
  config.speed_scale = c.speed_scale;
  auto motion = makeMotion(config);

  // 150 cycles are 3 s with the robot standing still, long enough for the PID output to pass the
  // limit.
  for (int cycle = 0; cycle < 150; ++cycle) {
    motion->update(kDt);
  }

  // sign turns the limit into the signed clamp value for negative distances.
  const double sign = c.distance_m < 0.0 ? -1.0 : 1.0;
  bool clamped = false;
  for (const LinearMotionTelemetry& record : motion->getTelemetry()) {
    const double along = c.axis == LinearAxis::Lateral ? record.cmd_vy_mps : record.cmd_vx_mps;
    const double other = c.axis == LinearAxis::Lateral ? record.cmd_vx_mps : record.cmd_vy_mps;
    // The off-axis command is exactly zero on every cycle.
    EXPECT_EQ(other, 0.0);
    EXPECT_LE(std::abs(along), c.limit_mps);
    // Where the raw PID exceeds the limit in the direction of travel, the command must equal the
    // signed limit; below it, the raw value passes through unchanged.
    if (sign * record.pid_primary_raw > c.limit_mps) {
      clamped = true;
      EXPECT_DOUBLE_EQ(along, sign * c.limit_mps);
    } else {
      EXPECT_DOUBLE_EQ(along, record.pid_primary_raw);
    }
  }
  // At least one cycle must have been clamped, or the loop above proved nothing about the limit.
  EXPECT_TRUE(clamped);
  const LinearMotionTelemetry& last = motion->getTelemetry().back();
  // By the last cycle the PID has wound up, so the command sits on the limit.
  EXPECT_DOUBLE_EQ(c.axis == LinearAxis::Lateral ? last.cmd_vy_mps : last.cmd_vx_mps, sign * c.limit_mps);
}

// Scale 1.5 is clamped to 1, giving 1 m/s. Zero and negative scales give 0.01 m/s on the 1 m/s
// forward axis. The 0.5 m/s lateral limit halves to 0.25 at scale 0.5.
INSTANTIATE_TEST_SUITE_P(Limits, LinearMotionSpeedLimitTest,
                         ::testing::Values(SpeedLimitCase{"Forward", LinearAxis::Forward, 5.0, 1.0, 1.0},
                                           SpeedLimitCase{"ForwardBackwards", LinearAxis::Forward, -5.0, 1.0, 1.0},
                                           SpeedLimitCase{"ForwardHalfScale", LinearAxis::Forward, 5.0, 0.5, 0.5},
                                           SpeedLimitCase{"ScaleAboveOne", LinearAxis::Forward, 5.0, 1.5, 1.0},
                                           SpeedLimitCase{"ZeroScale", LinearAxis::Forward, 5.0, 0.0, 0.01},
                                           SpeedLimitCase{"NegativeScale", LinearAxis::Forward, 5.0, -1.0, 0.01},
                                           SpeedLimitCase{"Lateral", LinearAxis::Lateral, 5.0, 1.0, 0.5},
                                           SpeedLimitCase{"LateralLeft", LinearAxis::Lateral, -5.0, 1.0, 0.5},
                                           SpeedLimitCase{"LateralHalfScale", LinearAxis::Lateral, 5.0, 0.5, 0.25}),
                         [](const ::testing::TestParamInfo<SpeedLimitCase>& info) {
                           return std::string(info.param.name);
                         });

struct ClosedLoopCase {
  const char* name;
  LinearAxis axis;
  double distance_m;
  double target_heading_rad;
};

class LinearMotionClosedLoopTest : public LinearMotionTest, public ::testing::WithParamInterface<ClosedLoopCase> {};

TEST_P(LinearMotionClosedLoopTest, FinishesWithinToleranceAndHardStopsOnce) {
  const ClosedLoopCase& c = GetParam();
  // Lateral limits with a nonzero deceleration value, so the lateral cases run a different profile
  // shape.
  pid_config.lateral = AxisConstraints{0.6, 1.5, 3.0};
  LinearMotionConfig config = forward(c.distance_m);
  config.axis = c.axis;
  config.target_heading_rad = c.target_heading_rad;
  auto motion = makeMotion(config);
  // closeTheLoop couples the commands to the plant so the robot moves; the measurements below take
  // (0.3, −0.2) as the plant's starting point.
  closeTheLoop(0.3, -0.2, c.target_heading_rad);

  // runToCompletion returns the number of updates, the completing one included.
  const int cycles = runToCompletion(*motion);

  ASSERT_TRUE(motion->isFinished()) << "not finished after " << cycles << " cycles";
  // Measured independently of the motion, from the plant's own position.
  const double dx = plant_x_m - 0.3;
  const double dy = plant_y_m + 0.2;
  // Projects the plant's displacement onto the target-heading frame with the same formulas as the
  // frame cases.
  const double along = std::cos(c.target_heading_rad) * dx + std::sin(c.target_heading_rad) * dy;
  const double across = std::cos(c.target_heading_rad) * dy - std::sin(c.target_heading_rad) * dx;
  const double travelled = c.axis == LinearAxis::Lateral ? across : along;
  // The bound is the default distance tolerance of the tuning record.
  EXPECT_LE(std::abs(c.distance_m - travelled), pid_config.distance_tolerance_m);
  EXPECT_TRUE(motion->hasReachedDistance());
  // Exactly one kinematics hard stop is issued over the whole run.
  EXPECT_EQ(log.count(CallKind::KinematicsHardStop), 1u);

  // The profile runs in the direction of the distance from the first cycle on.
  const auto& telemetry = motion->getTelemetry();
  ASSERT_GT(telemetry.size(), 25u);
  for (std::size_t i = 0; i < 25; ++i) {
    const double along_command = c.axis == LinearAxis::Lateral ? telemetry[i].cmd_vy_mps : telemetry[i].cmd_vx_mps;
    EXPECT_GT(along_command * c.distance_m, 0.0) << "cycle " << i + 1;
  }
  // The completing cycle writes no telemetry, so there is one record fewer than there are updates.
  EXPECT_EQ(telemetry.size(), static_cast<std::size_t>(cycles - 1));
}

// The cases cover both signs on each axis and two non-zero headings.
INSTANTIATE_TEST_SUITE_P(Runs, LinearMotionClosedLoopTest,
                         ::testing::Values(ClosedLoopCase{"OneMetreForward", LinearAxis::Forward, 1.0, 0.0},
                                           ClosedLoopCase{"HalfMetreBackwards", LinearAxis::Forward, -0.5, 0.0},
                                           ClosedLoopCase{"Lateral", LinearAxis::Lateral, 0.4, 0.0},
                                           ClosedLoopCase{"LateralRight", LinearAxis::Lateral, -0.3, 0.0},
                                           ClosedLoopCase{"QuarterTurnHeading", LinearAxis::Forward, 0.6, kPi / 2},
                                           ClosedLoopCase{"DiagonalHeadingLateral", LinearAxis::Lateral, 0.5,
                                                          -kPi / 4}),
                         [](const ::testing::TestParamInfo<ClosedLoopCase>& info) {
                           return std::string(info.param.name);
                         });

// One pose that glitches to NaN or infinity on the way must not keep the
// motion from settling, and so from ever finishing.
TEST_F(LinearMotionTest, PoseThatGlitchesOnceStillFinishesOnTarget) {
  // One pass per kind of glitch, each on a fresh motion.
  for (const float glitch : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    auto motion = makeMotion(forward(0.5));
    // Each pass re-couples the plant, and kinematics.commands is cleared at its end so each pass
    // checks only its own commands.
    closeTheLoop();
    for (int cycle = 0; cycle < 20; ++cycle) {
      motion->update(kDt);
    }
    // A one-entry pose script injects the non-finite x reading after 20 normal cycles.
    odometry.pose_script = {poseAt(glitch, 0.0f)};

    runToCompletion(*motion);

    ASSERT_TRUE(motion->isFinished()) << glitch;
    EXPECT_LE(std::abs(plant_x_m - 0.5), pid_config.distance_tolerance_m) << glitch;
    for (const ChassisVelocity& command : kinematics.commands) {
      // Every command sent to the kinematics must stay finite, the glitch cycle included.
      ASSERT_TRUE(std::isfinite(command.vx_mps) && std::isfinite(command.wz_radps)) << glitch;
    }
    kinematics.commands.clear();
  }
}

TEST_F(LinearMotionTest, NegativeDistanceCompletesNearTarget) {
  auto motion = makeMotion(forward(-0.5));
  closeTheLoop();

  runToCompletion(*motion);

  ASSERT_TRUE(motion->isFinished());
  EXPECT_NEAR(plant_x_m, -0.5, 0.01);
  // The recorded target keeps its negative sign.
  EXPECT_NEAR(motion->getTelemetry().back().target_m, -0.5, kTight);
  EXPECT_LT(motion->getTelemetry().front().setpoint_velocity_mps, 0.0);
}

TEST_F(LinearMotionTest, WithoutDistanceTargetRunsOnAndHasNoGuardAtStart) {
  // With the flag set, a motion with a distance target would throw on start; this one has none and
  // must not.
  libvela::drive::bemfDisabledFlag() = true;
  LinearMotionConfig config = forward(0.5);
  config.has_distance_target = false;
  auto motion = makeMotion(config);
  closeTheLoop();

  EXPECT_NO_THROW(motion->start());
  // 500 cycles are 10 s, far more than the plant needs to settle on 0.5 m.
  for (int cycle = 0; cycle < 500; ++cycle) {
    motion->update(kDt);
  }

  // Settled on the goal long ago, yet only the caller ends this motion.
  EXPECT_FALSE(motion->isFinished());
  EXPECT_EQ(motion->getTelemetry().size(), 500u);
  EXPECT_NEAR(plant_x_m, 0.5, 0.005);
  EXPECT_LT(std::abs(motion->getFilteredVelocity()), 0.02);
  EXPECT_EQ(log.count(CallKind::KinematicsHardStop), 0u);

  // hasReachedDistance stays guarded by the flag even without a distance target. After the flag is
  // cleared, it compares the plant position of about 0.5 with the 0.5 target.
  EXPECT_THROW(motion->hasReachedDistance(), std::logic_error);
  libvela::drive::bemfDisabledFlag() = false;
  EXPECT_TRUE(motion->hasReachedDistance());
  // 0.02 m past the target lies outside the default tolerance.
  odometry.pose = poseAt(0.52f, 0.0f);
  EXPECT_FALSE(motion->hasReachedDistance());
}

// Parameter: whether the hard stop is suppressed.
class LinearMotionCompletionTest : public LinearMotionTest, public ::testing::WithParamInterface<bool> {};

// The default config (distance 0) on a robot at rest completes at once,
// before the all-zero axis limits of a default tuning record are looked at.
TEST_P(LinearMotionCompletionTest, DefaultConfigCompletesOnFirstCycle) {
  const bool suppress = GetParam();
  // The default tuning record has all-zero axis limits, which make the profile throw once it is
  // built (see DefaultTuningRecord below).
  pid_config = {};
  auto motion = makeMotion(LinearMotionConfig{});
  motion->setSuppressHardStop(suppress);
  motion->start();
  drive.vx_pid.integral = 0.5;  // marks whether the drive's loops were reset
  // Cleared so only the completing cycle's calls are compared.
  log.clear();

  motion->update(kDt);

  // The completing cycle reads odometry, issues the hard stop unless it is suppressed, and then
  // runs the drive update once.
  const std::vector<CallKind> stop = suppress ? std::vector<CallKind>{}
                                              : std::vector<CallKind>{CallKind::KinematicsHardStop};
  EXPECT_EQ(log.kinds(), concat(concat(kOdometryReads, stop), kDriveUpdate));
  // The drive update's fourth argument is the step dt.
  EXPECT_EQ(log.calls.back().args[3], kDt);
  EXPECT_TRUE(motion->isFinished());
  EXPECT_TRUE(motion->getTelemetry().empty());
  expectVelocity(drive.target_velocity, 0.0, 0.0, 0.0);
  ASSERT_EQ(kinematics.commands.size(), 1u);
  expectVelocity(kinematics.commands[0], 0.0, 0.0, 0.0);
  // The hard stop also resets the drive's loops; when it is suppressed the 0.5 marker survives.
  EXPECT_EQ(drive.vx_pid.integral, suppress ? 0.5 : 0.0);

  // Finished: hold at zero, driving only on a positive dt, reading no odometry.
  log.clear();
  // The target is set nonzero first, to show the finished update writes it back to zero.
  drive.setVelocity(ChassisVelocity{1.0, 1.0, 1.0});
  motion->update(kDt);
  EXPECT_EQ(log.kinds(), kDriveUpdate);
  expectVelocity(drive.target_velocity, 0.0, 0.0, 0.0);
  log.clear();
  drive.setVelocity(ChassisVelocity{1.0, 1.0, 1.0});
  // Zero and negative dt leave the log empty yet still zero the target.
  motion->update(0.0);
  motion->update(-kDt);
  EXPECT_TRUE(log.calls.empty());
  expectVelocity(drive.target_velocity, 0.0, 0.0, 0.0);

  // Neither start nor hasReachedDistance touches a finished motion's sources.
  motion->start();
  // A finished motion reports reached without reading the pose.
  EXPECT_TRUE(motion->hasReachedDistance());
  EXPECT_TRUE(log.calls.empty());
  EXPECT_TRUE(motion->isFinished());
  EXPECT_TRUE(motion->getTelemetry().empty());
}

INSTANTIATE_TEST_SUITE_P(HardStop, LinearMotionCompletionTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // Gives the two cases readable names.
                           return std::string(info.param ? "Suppressed" : "HardStop");
                         });

TEST_F(LinearMotionTest, StartRunsOnceAndResetsDriveLoops) {
  auto motion = makeMotion(forward(1.0));
  EXPECT_FALSE(motion->hasReachedDistance());  // not started
  EXPECT_TRUE(log.calls.empty());

  // Markers in two different loops show that start resets both the vx and the wz loop.
  drive.vx_pid.integral = 0.5;
  drive.wz_pid.prev_measurement = 0.25;
  motion->start();
  EXPECT_EQ(drive.vx_pid.integral, 0.0);
  EXPECT_EQ(drive.wz_pid.prev_measurement, 0.0);
  // An explicit start reads the start pose once and issues no drive calls.
  EXPECT_EQ(log.kinds(), std::vector<CallKind>{CallKind::OdometryGetPose});

  // A second start is a no-op: no reset and no extra pose read.
  drive.vx_pid.integral = 0.5;
  motion->start();
  EXPECT_EQ(drive.vx_pid.integral, 0.5);
  EXPECT_EQ(log.calls.size(), 1u);
}

TEST_F(LinearMotionTest, ToleranceIsReadFromTuningRecordEachCycle) {
  auto motion = makeMotion(forward(1.0));
  motion->start();
  // The pose is fixed after start, so the robot never closes the last 25 cm.
  odometry.pose = poseAt(0.75f, 0.0f);  // stuck 25 cm short
  for (int cycle = 0; cycle < 60; ++cycle) {
    motion->update(kDt);
  }
  // The velocity has settled, so only the distance check keeps the motion from finishing.
  ASSERT_LT(std::abs(motion->getFilteredVelocity()), 0.02);
  EXPECT_FALSE(motion->isFinished());
  EXPECT_FALSE(motion->hasReachedDistance());

  // The remaining 0.25 m exactly at the tolerance counts as reached.
  pid_config.distance_tolerance_m = 0.25;
  // hasReachedDistance follows the new tolerance at once, and the comparison includes equality.
  EXPECT_TRUE(motion->hasReachedDistance());
  // isFinished changes only inside update.
  EXPECT_FALSE(motion->isFinished());
  motion->update(kDt);
  EXPECT_TRUE(motion->isFinished());
  // The completing cycle adds no record.
  EXPECT_EQ(motion->getTelemetry().size(), 60u);
}

TEST_F(LinearMotionTest, HasReachedDistanceDoesNotAdvanceOdometry) {
  auto motion = makeMotion(forward(1.0));
  motion->start();
  log.clear();
  odometry.pose = poseAt(0.995f, 0.0f);
  // 0.005 m short is inside the default tolerance, and 0.02 m past is outside it, so the check
  // uses the absolute remaining distance.
  EXPECT_TRUE(motion->hasReachedDistance());
  odometry.pose = poseAt(1.02f, 0.0f);
  EXPECT_FALSE(motion->hasReachedDistance());
  // Each call reads the pose once and logs nothing else.
  EXPECT_EQ(log.kinds(), (std::vector<CallKind>{CallKind::OdometryGetPose, CallKind::OdometryGetPose}));
}

// The override reaches the drive as it is: a NaN or infinite one is refused
// and the override in force stays.
TEST_F(LinearMotionTest, OmegaOverrideRefusesARateThatIsNotFinite) {
  auto motion = makeMotion(forward(5.0));
  // Each refusal message echoes the value as nan, inf or -inf.
  for (const auto& [omega, text] : {std::pair{kNaN, "nan"}, std::pair{kInf, "inf"}, std::pair{-kInf, "-inf"}}) {
    try {
      motion->setOmegaOverride(omega);
      ADD_FAILURE() << "no exception for " << text;
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), std::string("LinearMotion: omega must be finite (got ") + text + ")");
    }
  }
  odometry.heading = 0.1;
  motion->update(kDt);
  // A fresh PID fed the error −0.1 reproduces the command, so with no override the heading command
  // is the heading PID stepped on target minus heading.
  libvela::motion::PidController fresh(pid_config.heading);
  EXPECT_EQ(kinematics.last_command.wz_radps, fresh.calculate(-0.1, kDt));  // no override set

  motion->setOmegaOverride(0.3);
  // The refused NaN leaves the 0.3 override in force.
  EXPECT_THROW(motion->setOmegaOverride(kNaN), std::invalid_argument);
  motion->update(kDt);
  EXPECT_EQ(kinematics.last_command.wz_radps, 0.3);
}

TEST_F(LinearMotionTest, OmegaOverrideBypassesHeadingPidWhichResumesAfterClear) {
  // Ki and Kd make the heading PID's state visible in its output.
  pid_config.heading.ki = 0.5;
  pid_config.heading.kd = 0.3;
  // With the speed scale already at its floor, saturation derates the heading.
  pid_config.saturation_min_scale = 1.0;
  // Every cycle reports saturation, so derating runs throughout.
  kinematics.saturated = true;
  auto motion = makeMotion(forward(5.0));
  // The reference PID is stepped only with the errors of the non-overridden cycles.
  libvela::motion::PidController reference(pid_config.heading);

  // One heading per update: three PID cycles, three overridden ones, one resumed, then one for the
  // warm restart below.
  odometry.heading_script = {0.1, 0.2, 0.3, 0.5, 0.6, 0.7, 0.35, 0.05};
  for (int cycle = 0; cycle < 3; ++cycle) {
    motion->update(kDt);
  }
  for (const double heading : {0.1, 0.2, 0.3}) {
    reference.calculate(-heading, kDt);
  }

  motion->setOmegaOverride(0.3);
  for (int cycle = 0; cycle < 3; ++cycle) {
    motion->update(kDt);
  }
  motion->clearOmegaOverride();
  motion->update(kDt);

  const auto& telemetry = motion->getTelemetry();
  ASSERT_EQ(telemetry.size(), 7u);
  // The override passes through unscaled even though heading_scale keeps shrinking.
  for (std::size_t i = 3; i < 6; ++i) {
    EXPECT_EQ(telemetry[i].cmd_wz_radps, 0.3) << "cycle " << i + 1;
    EXPECT_EQ(telemetry[i].pid_heading_raw, 0.3) << "cycle " << i + 1;
    EXPECT_LT(telemetry[i].heading_scale, 1.0) << "cycle " << i + 1;
    // The yaw error still feeds the derating while overridden.
    EXPECT_LT(telemetry[i].heading_scale, telemetry[i - 1].heading_scale) << "cycle " << i + 1;
  }
  // The reference skipped the overridden cycles, so this match shows the heading PID was not
  // stepped while the override was in force.
  const double resumed = reference.calculate(-0.35, kDt);
  EXPECT_NEAR(telemetry[6].pid_heading_raw, resumed, kTight);
  // The resumed PID output is scaled by the derated heading_scale again.
  EXPECT_NEAR(telemetry[6].cmd_wz_radps, resumed * telemetry[6].heading_scale, kTight);

  // A restart keeps the override.
  motion->setOmegaOverride(-0.2);
  // A warm start from zero velocity, so only the override and the PID state matter.
  motion->startWarm(0.0, 0.0);
  motion->update(kDt);
  EXPECT_EQ(motion->getTelemetry().back().cmd_wz_radps, -0.2);

  // ... and resets the heading PID: its next step is that of a fresh one.
  motion->clearOmegaOverride();
  odometry.heading_script = {0.4};
  motion->startWarm(0.0, 0.0);
  motion->update(kDt);
  libvela::motion::PidController fresh(pid_config.heading);
  EXPECT_NEAR(motion->getTelemetry().back().pid_heading_raw, fresh.calculate(-0.4, kDt), kTight);
}

TEST_F(LinearMotionTest, SaturationDeratingShapesFollowingCommands) {
  kinematics.saturated = true;
  odometry.heading = 0.02;  // heading error -0.02: beyond the derating bound
  auto motion = makeMotion(forward(5.0));

  // The first three cycles use the default derating factor.
  for (int cycle = 0; cycle < 3; ++cycle) {
    motion->update(kDt);
  }
  // The derating settings are read on every step.
  pid_config.saturation_derating_factor = 0.5;
  for (int cycle = 0; cycle < 2; ++cycle) {
    motion->update(kDt);
  }

  const auto& telemetry = motion->getTelemetry();
  // Each record shows the scale used in its cycle, shrunk by the saturation reported in the cycle
  // before. Record 1 is still 1.0, records 2 to 4 multiply by 0.9 each time, and record 5
  // multiplies 0.729 by the new 0.5.
  const double expected_scales[] = {1.0, 0.9, 0.81, 0.729, 0.3645};
  for (std::size_t i = 0; i < 5; ++i) {
    const LinearMotionTelemetry& record = telemetry[i];
    EXPECT_NEAR(record.speed_scale, expected_scales[i], kTight) << "cycle " << i + 1;
    EXPECT_TRUE(record.saturated);
    // The raw PID is clamped to the 1 m/s axis limit before the speed scale applies.
    EXPECT_DOUBLE_EQ(record.cmd_vx_mps, std::min(record.pid_primary_raw, 1.0) * record.speed_scale);
    // While the speed scale is above its floor, the heading is left underated.
    EXPECT_EQ(record.heading_scale, 1.0);
    EXPECT_DOUBLE_EQ(record.cmd_wz_radps, record.pid_heading_raw);
  }

  // 0.3645 × 0.5 stops at the floor 0.2; from there the heading is derated.
  motion->update(kDt);
  motion->update(kDt);
  EXPECT_NEAR(telemetry[5].speed_scale, 0.2, kTight);
  // heading_scale first drops on the cycle after the speed scale reached its floor.
  EXPECT_NEAR(telemetry[6].heading_scale, 0.85, kTight);
  EXPECT_DOUBLE_EQ(telemetry[6].cmd_wz_radps, telemetry[6].pid_heading_raw * 0.85);
  // A nonzero raw heading output keeps the scaling check above from passing trivially.
  EXPECT_GT(std::abs(telemetry[6].pid_heading_raw), 0.0);
}

// A robot that jumps onto the goal and stops there: the filtered velocity
// decays as 1.5 × 0.7^k and must fall below 0.02 m/s (strictly) first.
TEST_F(LinearMotionTest, CompletesOnlyOnceFilteredVelocityHasSettled) {
  auto motion = makeMotion(forward(0.1));
  motion->start();
  // The jump happens after start, so the first cycle sees 0.1 m in 0.02 s: 0.3 × 0.1 / 0.02 = 1.5
  // m/s filtered.
  odometry.pose = poseAt(0.1f, 0.0f);

  const int cycles = runToCompletion(*motion);

  // 1.5 × 0.7¹² ≈ 0.0208 is still above 0.02 and 1.5 × 0.7¹³ ≈ 0.0145 is below it, so the 14th
  // update finishes and records nothing.
  EXPECT_EQ(cycles, 14);
  const auto& telemetry = motion->getTelemetry();
  ASSERT_EQ(telemetry.size(), 13u);
  EXPECT_NEAR(telemetry.front().filtered_velocity_mps, 1.5, 1e-6);
  EXPECT_NEAR(telemetry.back().filtered_velocity_mps, 1.5 * std::pow(0.7, 12), 1e-6);
  // The completing cycle's filter value is still exposed, though no record is written.
  EXPECT_NEAR(motion->getFilteredVelocity(), 1.5 * std::pow(0.7, 13), 1e-6);
}

TEST_F(LinearMotionTest, StartWarmRearmsFinishedMotionFromCurrentPose) {
  auto motion = makeMotion(forward(1.0));
  closeTheLoop();
  runToCompletion(*motion);
  ASSERT_TRUE(motion->isFinished());
  const double finish_x_m = plant_x_m;

  // Markers show whether a warm start resets the drive's loops.
  drive.vx_pid.integral = 0.7;
  drive.vx_pid.prev_measurement = 0.1;
  log.clear();
  // startWarm seeds the filter with its second argument 0.4 and reads the pose once. It neither
  // resets the drive loops nor writes telemetry.
  motion->startWarm(0.2, 0.4);

  EXPECT_FALSE(motion->isFinished());
  EXPECT_EQ(motion->getFilteredVelocity(), 0.4);
  EXPECT_TRUE(motion->getTelemetry().empty());
  EXPECT_EQ(log.kinds(), std::vector<CallKind>{CallKind::OdometryGetPose});
  EXPECT_EQ(drive.vx_pid.integral, 0.7);
  EXPECT_EQ(drive.vx_pid.prev_measurement, 0.1);

  // The last command was zero, so the robot stays put for this cycle.
  motion->update(kDt);
  ASSERT_EQ(motion->getTelemetry().size(), 1u);
  const LinearMotionTelemetry& record = motion->getTelemetry().front();
  // Time restarts from zero at a warm start.
  EXPECT_NEAR(record.time_s, kDt, kTight);
  EXPECT_NEAR(record.position_m, 0.0, 1e-9);  // from the pose at the warm start
  EXPECT_NEAR(plant_x_m, finish_x_m, kTight);
  // Profile from (0, 0.4) at 1 m/s²: (0.0082, 0.42).
  EXPECT_NEAR(record.setpoint_velocity_mps, 0.42, kTight);
  EXPECT_NEAR(record.predicted_m, 0.0082, kTight);
  // The robot did not move, so the filter gives 0.7 × 0.4 + 0.3 × 0 = 0.28.
  EXPECT_NEAR(record.filtered_velocity_mps, 0.28, kTight);
  EXPECT_NEAR(record.distance_error_m, 1.0, 1e-9);
  EXPECT_EQ(drive.vx_pid.integral, 0.7);  // ki = 0: nothing integrates it away
}

// The entry points that check the bemf guard; LazyStart is the first update of a motion that has
// not started.
enum class Operation { Start, LazyStart, StartWarm, HasReachedDistance };

struct GuardCase {
  const char* name;
  Operation operation;
  bool has_distance_target;
  const char* context;  // null: no guard
};

class LinearMotionBemfGuardTest : public LinearMotionTest, public ::testing::WithParamInterface<GuardCase> {
 protected:
  // Runs one entry point and discards its result.
  static void run(LinearMotion& motion, Operation operation) {
    switch (operation) {
      case Operation::Start: motion.start(); return;
      case Operation::LazyStart: motion.update(kDt); return;
      case Operation::StartWarm: motion.startWarm(0.0, 0.3); return;
      case Operation::HasReachedDistance: motion.hasReachedDistance(); return;
    }
  }
};

TEST_P(LinearMotionBemfGuardTest, ThrowsBeforeChangingAnything) {
  const GuardCase& c = GetParam();
  LinearMotionConfig config = forward(1.0);
  config.has_distance_target = c.has_distance_target;
  auto motion = makeMotion(config);
  // The flag is set after construction, so only the operation itself can throw.
  libvela::drive::bemfDisabledFlag() = true;

  // A null context means the operation must run normally.
  if (c.context == nullptr) {
    EXPECT_NO_THROW(run(*motion, c.operation));
    return;
  }
  try {
    run(*motion, c.operation);
    FAIL() << "no exception";
  } catch (const std::logic_error& error) {
    // The message is the context followed by the shared suffix.
    EXPECT_EQ(std::string(error.what()), std::string(c.context) + kBemfSuffix);
  }
  // The throw comes before any odometry read or drive call and before any state change.
  EXPECT_TRUE(log.calls.empty());
  EXPECT_FALSE(motion->isFinished());
  EXPECT_TRUE(motion->getTelemetry().empty());
  EXPECT_EQ(motion->getFilteredVelocity(), 0.0);

  // Still not started: with the flag cleared, the first update starts it.
  libvela::drive::bemfDisabledFlag() = false;
  motion->update(kDt);
  // Two pose reads: the lazy start's and the cycle's own.
  EXPECT_EQ(log.count(CallKind::OdometryGetPose), 2u);
  EXPECT_EQ(motion->getTelemetry().size(), 1u);
}

// The guard applies only with a distance target, except for hasReachedDistance, which throws
// either way.
INSTANTIATE_TEST_SUITE_P(
    Guard, LinearMotionBemfGuardTest,
    ::testing::Values(
        GuardCase{"Start", Operation::Start, true, "LinearMotion with distance target"},
        GuardCase{"StartWithoutTarget", Operation::Start, false, nullptr},
        GuardCase{"LazyStart", Operation::LazyStart, true, "LinearMotion with distance target"},
        GuardCase{"LazyStartWithoutTarget", Operation::LazyStart, false, nullptr},
        GuardCase{"StartWarm", Operation::StartWarm, true, "LinearMotion warm-start with distance target"},
        GuardCase{"StartWarmWithoutTarget", Operation::StartWarm, false, nullptr},
        GuardCase{"HasReachedDistance", Operation::HasReachedDistance, true, "LinearMotion::hasReachedDistance"},
        GuardCase{"HasReachedDistanceWithoutTarget", Operation::HasReachedDistance, false,
                  "LinearMotion::hasReachedDistance"}),
    [](const ::testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.name); });

TEST_F(LinearMotionTest, GuardLeavesRunningMotionUntouched) {
  auto motion = makeMotion(forward(1.0));
  closeTheLoop();
  for (int cycle = 0; cycle < 3; ++cycle) {
    motion->update(kDt);
  }
  // Saved to show that the refused calls leave the filter alone.
  const double filtered = motion->getFilteredVelocity();
  libvela::drive::bemfDisabledFlag() = true;
  log.clear();

  // Had it run, this warm start would have set the filter to 1.0.
  EXPECT_THROW(motion->startWarm(0.0, 1.0), std::logic_error);
  EXPECT_THROW(motion->hasReachedDistance(), std::logic_error);
  EXPECT_TRUE(log.calls.empty());
  EXPECT_EQ(motion->getTelemetry().size(), 3u);
  EXPECT_EQ(motion->getFilteredVelocity(), filtered);

  // A started motion runs its cycles without the guard.
  motion->update(kDt);
  EXPECT_EQ(motion->getTelemetry().size(), 4u);
  // Time continues from the earlier cycles; the refused calls reset nothing.
  EXPECT_NEAR(motion->getTelemetry().back().time_s, 4 * kDt, kTight);
}

struct BadLimitsCase {
  const char* name;
  LinearAxis axis;
  AxisConstraints linear;
  AxisConstraints lateral;
  const char* message;
};

class LinearMotionBadLimitsTest : public LinearMotionTest, public ::testing::WithParamInterface<BadLimitsCase> {};

TEST_P(LinearMotionBadLimitsTest, ProfileFailureCommandsAndRecordsNothing) {
  const BadLimitsCase& c = GetParam();
  // Starts from the all-zero default record, so only the limits set here are valid.
  pid_config = {};
  pid_config.linear = c.linear;
  pid_config.lateral = c.lateral;
  LinearMotionConfig config = forward(1.0);
  config.axis = c.axis;
  auto motion = makeMotion(config);
  // Starts first, so each update below reaches the profile step.
  motion->start();
  // Sentinel velocity to show the drive is left untouched.
  drive.setVelocity(ChassisVelocity{9.0, 9.0, 9.0});
  log.clear();
  // Moves 0.1 along the case's axis so the filter sees motion.
  odometry.pose = c.axis == LinearAxis::Lateral ? poseAt(0.0f, 0.1f) : poseAt(0.1f, 0.0f);

  // Runs twice: the failure repeats on each cycle and does not finish the motion.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    try {
      motion->update(kDt);
      FAIL() << "no exception";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }

  // Time, odometry and the velocity filter moved on; the drive saw nothing.
  EXPECT_EQ(log.kinds(), concat(kOdometryReads, kOdometryReads));
  // The pose is stored as float, so the first filter value is 0.3 × 0.1f / 0.02. The pose is
  // unchanged on the second cycle, so that value decays by 0.7.
  const double first_filtered = 0.3 * static_cast<double>(0.1f) / kDt;
  EXPECT_NEAR(motion->getFilteredVelocity(), 0.7 * first_filtered, 1e-12);
  expectVelocity(drive.target_velocity, 9.0, 9.0, 9.0);
  EXPECT_TRUE(kinematics.commands.empty());
  EXPECT_TRUE(motion->getTelemetry().empty());
  EXPECT_FALSE(motion->isFinished());
}

// Each message comes from the profile's own checks. LateralAxisUnset shows that the lateral limits
// are used even when the linear ones are valid.
INSTANTIATE_TEST_SUITE_P(
    Limits, LinearMotionBadLimitsTest,
    ::testing::Values(
        BadLimitsCase{"DefaultTuningRecord", LinearAxis::Forward, {}, {}, "TrapezoidalProfile: max_velocity must be positive"},
        BadLimitsCase{"ZeroAcceleration", LinearAxis::Forward, {1.0, 0.0, 0.0}, {},
                      "TrapezoidalProfile: max_acceleration must be positive"},
        BadLimitsCase{"NegativeDeceleration", LinearAxis::Forward, {1.0, 1.0, -0.5}, {},
                      "TrapezoidalProfile: max_deceleration must be >= 0"},
        BadLimitsCase{"LateralAxisUnset", LinearAxis::Lateral, {1.0, 1.0, 0.0}, {},
                      "TrapezoidalProfile: max_velocity must be positive"}),
    [](const ::testing::TestParamInfo<BadLimitsCase>& info) { return std::string(info.param.name); });

struct NonFiniteTargetCase {
  const char* name;
  double distance_m;
  double target_heading_rad;
  const char* message;
};

class LinearMotionNonFiniteTargetTest : public LinearMotionTest,
                                        public ::testing::WithParamInterface<NonFiniteTargetCase> {};

// A target that can never be reached would leave the robot driving for ever:
// every start refuses it before it changes anything.
TEST_P(LinearMotionNonFiniteTargetTest, EveryStartRefusesItAndLeavesTheMotionAsItWas) {
  const NonFiniteTargetCase& c = GetParam();
  LinearMotionConfig config = forward(c.distance_m);
  config.target_heading_rad = c.target_heading_rad;
  auto motion = makeMotion(config);
  // The helper tries every start path on the motion and checks each refusal message.
  fakes::expectEveryStartRefuses(*motion, c.message);
  EXPECT_TRUE(log.calls.empty());
  EXPECT_TRUE(motion->getTelemetry().empty());
  EXPECT_FALSE(motion->isFinished());
  // Not started, so false without a pose read.
  EXPECT_FALSE(motion->hasReachedDistance());  // still not started
}

// The distance cases cover NaN and both infinities; the heading cases cover NaN and −inf.
INSTANTIATE_TEST_SUITE_P(
    Targets, LinearMotionNonFiniteTargetTest,
    ::testing::Values(
        NonFiniteTargetCase{"NaNDistance", kNaN, 0.0, "LinearMotion: distance_m must be finite (got nan)"},
        NonFiniteTargetCase{"InfiniteDistance", kInf, 0.0, "LinearMotion: distance_m must be finite (got inf)"},
        NonFiniteTargetCase{"NegativeInfiniteDistance", -kInf, 0.0,
                            "LinearMotion: distance_m must be finite (got -inf)"},
        NonFiniteTargetCase{"NaNHeading", 1.0, kNaN, "LinearMotion: target_heading_rad must be finite (got nan)"},
        NonFiniteTargetCase{"InfiniteHeading", 1.0, -kInf,
                            "LinearMotion: target_heading_rad must be finite (got -inf)"}),
    [](const ::testing::TestParamInfo<NonFiniteTargetCase>& info) { return std::string(info.param.name); });

// A warm start from a NaN velocity would jump the profile to its goal and
// leave the filter NaN, so the motion could never finish again.
TEST_F(LinearMotionTest, StartWarmRefusesAnInitialVelocityThatIsNotFinite) {
  auto motion = makeMotion(forward(0.0));
  motion->update(kDt);  // completes at once
  // The helper checks that a warm start of the finished motion refuses non-finite initial
  // velocities.
  fakes::expectWarmStartRefusesNonFiniteVelocity(*motion, log, "LinearMotion", "initial_velocity_mps");
  // Still finished after the refused warm starts, so it still reports reached.
  EXPECT_TRUE(motion->hasReachedDistance());
}

TEST_F(LinearMotionTest, FinishedMotionKeepsBadDtAwayFromTheDrive) {
  auto motion = makeMotion(forward(0.0));
  motion->update(kDt);  // completes at once
  ASSERT_TRUE(motion->isFinished());
  log.clear();
  drive.setVelocity(ChassisVelocity{9.0, 9.0, 9.0});

  // Infinite and NaN dt cause no drive update, but the finished motion still zeroes the target.
  motion->update(std::numeric_limits<double>::infinity());
  motion->update(std::numeric_limits<double>::quiet_NaN());

  EXPECT_TRUE(log.calls.empty());
  expectVelocity(drive.target_velocity, 0.0, 0.0, 0.0);
  // A valid dt resumes the zero hold.
  motion->update(kDt);
  EXPECT_EQ(log.kinds(), kDriveUpdate);
}

TEST_F(LinearMotionTest, TelemetryIsTrimmedToNewest1500AtCycle3001) {
  LinearMotionConfig config = forward(2.0);
  // No distance target, so the motion never finishes and every cycle is recorded.
  config.has_distance_target = false;
  auto motion = makeMotion(config);

  for (int cycle = 1; cycle <= 3000; ++cycle) {
    motion->update(kDt);
  }
  ASSERT_EQ(motion->getTelemetry().size(), 3000u);
  // Cycle 3001 keeps the newest 1500 records and appends its own, so 1501 remain and the oldest is
  // from cycle 1501.
  motion->update(kDt);

  const auto& telemetry = motion->getTelemetry();
  ASSERT_EQ(telemetry.size(), 1501u);
  EXPECT_NEAR(telemetry.front().time_s, 1501 * kDt, 1e-9);
  EXPECT_NEAR(telemetry.back().time_s, 3001 * kDt, 1e-9);
  // Times stay strictly increasing across the trim.
  for (std::size_t i = 1; i < telemetry.size(); ++i) {
    ASSERT_GT(telemetry[i].time_s, telemetry[i - 1].time_s);
  }
}

// The facade is never switched on in this executable, so an invalid dt must
// cost neither formatting nor output. (Its enabled form is tested in
// linear_motion_warning_test.cpp.)
TEST_F(LinearMotionTest, InvalidDtDoesNothingWhileLoggingIsOff) {
  // Collects any log output lines written during the test.
  fakes::ScopedLogCapture capture;

  auto motion = makeMotion(forward(1.0));
  // Started, with one record.
  motion->update(kDt);
  log.clear();
  // Reserved so the fake log would not allocate even if a call were recorded.
  log.calls.reserve(64);
  drive.setVelocity(ChassisVelocity{9.0, 9.0, 9.0});

  // Counts allocations from here until allocations() is read.
  fakes::AllocationCounter counter;
  motion->update(0.0);
  motion->update(-kDt);
  motion->update(std::numeric_limits<double>::quiet_NaN());
  motion->update(std::numeric_limits<double>::infinity());
  const std::size_t allocations = counter.allocations();

  EXPECT_EQ(allocations, 0u);
  EXPECT_TRUE(capture.lines().empty());
  EXPECT_TRUE(log.calls.empty());
  // A running motion leaves the target alone on a bad dt, unlike a finished one, which zeroes it.
  expectVelocity(drive.target_velocity, 9.0, 9.0, 9.0);
  EXPECT_EQ(motion->getTelemetry().size(), 1u);

  // The skipped cycles added no time.
  motion->update(kDt);
  // Without the skipped cycles, time is two steps after two valid updates.
  EXPECT_NEAR(motion->getTelemetry().back().time_s, 2 * kDt, kTight);
}

// Each cycle that does not grow the telemetry array must allocate nothing:
// commanded cycles with derating and the override, the completing cycle and
// the finished hold.
TEST_F(LinearMotionTest, UpdateAllocatesOnlyForTelemetryGrowth) {
  // The fake buffers are reserved so their own growth is not counted against update.
  log.calls.reserve(1 << 16);
  kinematics.commands.reserve(1 << 12);
  // Eight saturated cycles exercise the derating path.
  kinematics.saturated_script = {true, true, true, true, true, true, true, true};
  auto motion = makeMotion(forward(0.3));
  closeTheLoop();
  motion->start();

  int measured = 0;
  for (int cycle = 0; cycle < 1500; ++cycle) {
    if (cycle == 40) {
      // The override is active from the 41st to the 60th cycle.
      motion->setOmegaOverride(0.0);
    } else if (cycle == 60) {
      motion->clearOmegaOverride();
    }
    // Capacity is captured so cycles where the telemetry vector grew are left out.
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
  // Most cycles must have been measured, and the motion finishes within 1500 cycles, so the
  // measured cycles include finished hold cycles.
  EXPECT_GT(measured, 1400);
}

}  // namespace
