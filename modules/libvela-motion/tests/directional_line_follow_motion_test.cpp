/*
 * Tests DirectionalLineFollowMotion on the fake robot. A line PID turns the sensor error into a
 * correction, and the correction mode adds it to the yaw rate, the forward speed or the lateral
 * speed. An optional heading-hold PID steers back to the heading captured at start, and an
 * optional straight-line distance target ends the motion. Each test builds a motion from the
 * fixture's shared tuning record and runs cycles, each one setSensorError followed by update. It
 * then checks the order of fake calls, the drive's target velocity and the per-cycle telemetry
 * records. Covered cases include clamping, sign, heading wrap, telemetry trimming, unusable dt,
 * non-finite targets, glitches, closed-loop convergence and allocation.
 */
#include "directional_line_follow_motion.hpp"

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
#include "fake_platform.hpp"
#include "motion_test_support.hpp"
#include "log_capture.hpp"
#include "pid_controller.hpp"

namespace libvela::motion {

// The controllers are private; the tests read them through this.
struct DirectionalLineFollowMotionProbe {
  // headingHoldPid returns null when the motion made no hold controller; the mode tests compare
  // that against the configuration.
  static const PidController* linePid(const DirectionalLineFollowMotion& motion) { return motion.line_pid.get(); }
  static const PidController* headingHoldPid(const DirectionalLineFollowMotion& motion) {
    return motion.heading_hold_pid.get();
  }
};

namespace {

namespace fakes = libvela::testing;
using fakes::CallKind;
using fakes::concat;
using fakes::expectVelocity;
using fakes::kDriveUpdate;
using fakes::kDt;
using fakes::kInf;
using fakes::kNaN;
using fakes::kTight;
using fakes::poseAt;
using drive::ChassisVelocity;
using odometry::OdometryPose;
using Probe = DirectionalLineFollowMotionProbe;
using Config = DirectionalLineFollowMotionConfig;
using Record = DirectionalLineFollowMotionTelemetry;
using Mode = LineFollowCorrectionMode;


// These are the calls a running update makes before commanding the drive: advance odometry, then
// read the pose.
const std::vector<CallKind> kAdvance = {CallKind::OdometryUpdate, CallKind::OdometryGetPose};

void expectCommand(const Record& record, double vx, double vy, double wz) {
  EXPECT_NEAR(record.cmd_vx_mps, vx, kTight);
  EXPECT_NEAR(record.cmd_vy_mps, vy, kTight);
  EXPECT_NEAR(record.cmd_wz_radps, wz, kTight);
}

// Sets only the mode and the hold flag; every other field keeps its default, including kp 0.4 and
// kd 0.1, which the expected numbers rely on.
Config withMode(Mode mode, bool heading_hold) {
  Config config;
  config.correction_mode = mode;
  config.heading_hold = heading_hold;
  return config;
}

class LineFollowTest : public ::testing::Test, protected fakes::FakeRobot {
 protected:
  LineFollowTest() {
    // The 0.8 and 0.5 act as the forward and lateral limits that scale heading_speed, strafe_speed
    // and a forward or lateral correction: heading_speed 0.5 becomes 0.4 m/s, and strafe_speed 0.2
    // becomes 0.1 m/s.
    pid_config.linear = {0.8, 1.0, 0.0};
    pid_config.lateral = {0.5, 1.0, 0.0};
  }

  std::unique_ptr<DirectionalLineFollowMotion> makeMotion(const Config& config) {
    return std::make_unique<DirectionalLineFollowMotion>(MotionContext{drive, odometry, pid_config}, config);
  }

  // One cycle with the given sensor error, as a caller runs it.
  static void cycle(DirectionalLineFollowMotion& motion, double error, double dt = kDt) {
    // The error must be set before update, because update uses the most recently given error.
    motion.setSensorError(error);
    motion.update(dt);
  }

  UnifiedMotionPidConfig pid_config;
};

TEST_F(LineFollowTest, DefaultConfigSteersByYawRateFromTheLinePid) {
  auto motion = makeMotion(Config{});
  // start reads the pose once and nothing else.
  motion->start();
  EXPECT_EQ(log.kinds(), std::vector<CallKind>{CallKind::OdometryGetPose});

  cycle(*motion, 0.5);
  // kp 0.4 and no derivative on the first step; nothing else moves, and the
  // heading is never read in this mode.
  EXPECT_EQ(log.kinds(), concat(concat({CallKind::OdometryGetPose}, kAdvance), kDriveUpdate));
  expectVelocity(drive.target_velocity, 0.0, 0.0, 0.2);
  ASSERT_EQ(motion->getTelemetry().size(), 1u);
  const Record& first = motion->getTelemetry().front();
  // time_s is the sum of the dt values of the cycles that ran.
  EXPECT_EQ(first.time_s, kDt);
  EXPECT_EQ(first.dt, kDt);
  EXPECT_EQ(first.error, 0.5);
  EXPECT_NEAR(first.correction, 0.2, kTight);
  EXPECT_EQ(first.heading_error_rad, 0.0);
  EXPECT_EQ(first.heading_speed_mps, 0.0);
  EXPECT_EQ(first.strafe_speed_mps, 0.0);
  expectCommand(first, 0.0, 0.0, 0.2);
  // The pose never moves, so the displacement from the start origin stays 0.
  EXPECT_EQ(first.straight_distance_m, 0.0);
  EXPECT_FALSE(first.finished);

  // The second step adds the unfiltered derivative: 0.4·0.3 + 0.1·(0.3 − 0.5)/0.02.
  cycle(*motion, 0.3);
  EXPECT_NEAR(motion->getTelemetry().back().correction, 0.12 - 1.0, kTight);
  EXPECT_NEAR(motion->getTelemetry().back().time_s, 2 * kDt, kTight);

  // Without a distance target only the caller ends it.
  for (int i = 0; i < 200; ++i) {
    cycle(*motion, 0.3);
  }
  EXPECT_FALSE(motion->isFinished());
  // With the default config the heading hold is off, so no heading reads happen, and the motion
  // never hard-stops.
  EXPECT_EQ(log.count(CallKind::OdometryGetHeading), 0u);
  EXPECT_EQ(log.count(CallKind::KinematicsHardStop), 0u);
}

TEST_F(LineFollowTest, ZeroDistanceTargetCompletesOnTheFirstCycleWithOneRecord) {
  Config config;
  config.has_distance_target = true;
  // The speeds show up scaled in the record even though the command is zero: 0.5 × 0.8 = 0.4 and
  // −0.4 × 0.5 = −0.2.
  config.heading_speed = 0.5;
  config.strafe_speed = -0.4;
  auto motion = makeMotion(config);
  odometry.pose = poseAt(1.0f, 2.0f);
  motion->start();
  // Marker velocity that the completing cycle must replace with zero.
  drive.setVelocity(ChassisVelocity{9.0, 9.0, 9.0});
  // Drops the calls made by start so the check below sees only the cycle's calls.
  log.clear();

  cycle(*motion, 0.25);

  // No hard stop, and the line PID never stepped.
  EXPECT_EQ(log.kinds(), concat(kAdvance, kDriveUpdate));
  EXPECT_TRUE(motion->isFinished());
  expectVelocity(drive.target_velocity, 0.0, 0.0, 0.0);
  // first_step still set shows the completing cycle returned before the line PID computed
  // anything.
  EXPECT_TRUE(Probe::linePid(*motion)->first_step);
  ASSERT_EQ(motion->getTelemetry().size(), 1u);
  const Record& last = motion->getTelemetry().front();
  EXPECT_EQ(last.time_s, kDt);
  EXPECT_EQ(last.dt, kDt);
  EXPECT_EQ(last.error, 0.25);
  EXPECT_EQ(last.correction, 0.0);
  EXPECT_EQ(last.heading_error_rad, 0.0);
  EXPECT_NEAR(last.heading_speed_mps, 0.4, kTight);
  EXPECT_NEAR(last.strafe_speed_mps, -0.2, kTight);
  expectCommand(last, 0.0, 0.0, 0.0);
  EXPECT_EQ(last.straight_distance_m, 0.0);
  EXPECT_TRUE(last.finished);

  // Finished: zero velocity, the drive only on a usable dt, nothing read or
  // recorded; start does not re-arm it.
  for (const double dt : {kDt, 0.0, -kDt, kNaN, kInf}) {
    log.clear();
    drive.setVelocity(ChassisVelocity{9.0, 9.0, 9.0});
    cycle(*motion, 0.7, dt);
    // Only a usable dt reaches the drive's update; zero, negative, NaN and infinite dt values
    // produce no call at all.
    EXPECT_EQ(log.kinds(), dt == kDt ? kDriveUpdate : std::vector<CallKind>{}) << "dt " << dt;
    expectVelocity(drive.target_velocity, 0.0, 0.0, 0.0);
  }
  // A second start neither clears the finished state nor adds a record.
  motion->start();
  EXPECT_TRUE(motion->isFinished());
  EXPECT_EQ(motion->getTelemetry().size(), 1u);
}

struct DistanceCase {
  const char* name;
  std::vector<OdometryPose> path;  // one pose per cycle, from a start at (1, 2)
  double distance_m;
  // 1-based index of the cycle on which isFinished first becomes true.
  std::size_t finishing_cycle;  // 0: runs on
  double last_straight_distance_m;
};

class LineFollowDistanceTest : public LineFollowTest, public ::testing::WithParamInterface<DistanceCase> {};

TEST_P(LineFollowDistanceTest, CompletesOnceStraightLineDistanceReachesTarget) {
  const DistanceCase& c = GetParam();
  Config config;
  config.has_distance_target = true;
  config.distance_m = c.distance_m;
  auto motion = makeMotion(config);
  odometry.pose = poseAt(1.0f, 2.0f);
  motion->start();

  std::size_t finished_at = 0;
  // The loop stops at the first finishing cycle, so no cycle runs after completion.
  for (std::size_t i = 0; i < c.path.size() && finished_at == 0; ++i) {
    odometry.pose = c.path[i];
    cycle(*motion, 0.1);
    finished_at = motion->isFinished() ? i + 1 : 0;
  }

  EXPECT_EQ(finished_at, c.finishing_cycle);
  const auto& telemetry = motion->getTelemetry();
  // A record is written for every cycle that ran, including the finishing one.
  ASSERT_EQ(telemetry.size(), c.finishing_cycle == 0 ? c.path.size() : c.finishing_cycle);
  // Exact equality holds because every coordinate used is exactly representable, e.g. (1.75, 3)
  // from (1, 2) gives hypot(0.75, 1.0) = 1.25.
  EXPECT_EQ(telemetry.back().straight_distance_m, c.last_straight_distance_m);
  EXPECT_EQ(telemetry.back().finished, c.finishing_cycle != 0);
}

INSTANTIATE_TEST_SUITE_P(
    Distances, LineFollowDistanceTest,
    ::testing::Values(
        // 0.75 and 1.0 away: exactly 1.25, and the test is inclusive.
        DistanceCase{"ExactlyAtTarget", {poseAt(1.25f, 2.5f), poseAt(1.75f, 3.0f)}, 1.25, 2, 1.25},
        DistanceCase{"JustShort", {poseAt(1.75f, 3.0f)}, std::nextafter(1.25, 2.0), 0, 1.25},
        // Out and back: the path is 1 m long, the displacement 0.
        DistanceCase{"BackAtStart", {poseAt(1.5f, 2.0f), poseAt(2.0f, 2.0f), poseAt(1.5f, 2.0f), poseAt(1.0f, 2.0f)},
                     1.1, 0, 0.0},
        DistanceCase{"NegativeTarget", {poseAt(1.0f, 2.0f)}, -0.5, 1, 0.0}),
    [](const ::testing::TestParamInfo<DistanceCase>& info) { return std::string(info.param.name); });

// The parameter chooses between an explicit start and the lazy start done by the first update.
class LineFollowStartTest : public LineFollowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LineFollowStartTest, SensorErrorGivenBeforeStartIsDiscarded) {
  const bool explicit_start = GetParam();
  auto motion = makeMotion(Config{});
  // An error given before start is discarded, whichever way the motion starts.
  motion->setSensorError(0.5);
  if (explicit_start) {
    motion->start();
  }

  motion->update(kDt);
  motion->setSensorError(0.25);
  motion->update(kDt);
  motion->update(kDt);  // the error stays until replaced

  const auto& telemetry = motion->getTelemetry();
  ASSERT_EQ(telemetry.size(), 3u);
  // The first cycle sees error 0, so it commands no yaw rate.
  EXPECT_EQ(telemetry[0].error, 0.0);
  EXPECT_EQ(telemetry[0].cmd_wz_radps, 0.0);
  EXPECT_EQ(telemetry[1].error, 0.25);
  EXPECT_EQ(telemetry[2].error, 0.25);
}

INSTANTIATE_TEST_SUITE_P(Starts, LineFollowStartTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "ExplicitStart" : "LazyStart");
                         });

class LineFollowSignTest : public LineFollowTest, public ::testing::WithParamInterface<double> {};

TEST_P(LineFollowSignTest, SignScalesThePidOutputWhichRunsEvenWhenSwitchedOff) {
  const double sign = GetParam();
  Config config;
  // ki 0.5 together with the default kp 0.4 gives output = 0.5·integral + 0.2, e.g. 0.21 on the
  // first cycle.
  config.ki = 0.5;
  config.correction_sign = sign;
  auto motion = makeMotion(config);
  motion->start();

  for (int i = 0; i < 3; ++i) {
    cycle(*motion, 0.5);
  }

  // Constant error: integral 0.01 per cycle, no derivative.
  const auto& telemetry = motion->getTelemetry();
  for (std::size_t i = 0; i < telemetry.size(); ++i) {
    // Constant error 0.5 over kDt 0.02 adds 0.01 to the integral each cycle.
    const double integral = 0.5 * kDt * static_cast<double>(i + 1);
    const double output = 0.5 * integral + 0.4 * 0.5;
    EXPECT_NEAR(telemetry[i].correction, sign * output, kTight) << "cycle " << i + 1;
    EXPECT_NEAR(telemetry[i].cmd_wz_radps, sign * output, kTight);
  }
  // At sign 0 the command is zero, yet the integral still reaches 0.03, because the PID steps
  // regardless of the sign.
  EXPECT_NEAR(Probe::linePid(*motion)->integral, 3 * 0.5 * kDt, kTight);
}

INSTANTIATE_TEST_SUITE_P(Signs, LineFollowSignTest, ::testing::Values(1.0, -1.0, 0.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                           return info.param > 0.0 ? std::string("Plus") : info.param < 0.0 ? "Minus" : "Zero";
                         });

struct ClampCase {
  const char* name;
  Mode mode;
  // Multiplies the clamped PID output; ±1 flips the direction of the correction.
  double sign;
  double error;
  double vx_mps;
  double vy_mps;
  double wz_radps;
};

class LineFollowClampTest : public LineFollowTest, public ::testing::WithParamInterface<ClampCase> {};

// The PID output stops at ±10 before the sign; what it adds to a speed is
// not clamped to that axis's limit.
TEST_P(LineFollowClampTest, ClampsThePidOutputOnlyBeforeTheSign) {
  const ClampCase& c = GetParam();
  Config config = withMode(c.mode, false);
  config.heading_speed = 0.5;
  config.strafe_speed = 0.2;
  config.correction_sign = c.sign;
  auto motion = makeMotion(config);
  motion->start();

  cycle(*motion, c.error);

  const Record& record = motion->getTelemetry().front();
  // ±100 error saturates the PID at ±10, and only then is the sign applied.
  EXPECT_EQ(record.correction, c.sign * std::copysign(10.0, c.error));
  // The scaled correction is added unclamped: Lateral gives 0.1 + 10 × 0.5 = 5.1, Forward gives
  // 0.4 − 10 × 0.8 = −7.6, and Angular passes −10 straight to the yaw rate.
  expectCommand(record, c.vx_mps, c.vy_mps, c.wz_radps);
  expectVelocity(drive.target_velocity, c.vx_mps, c.vy_mps, c.wz_radps);
}

// Base speeds 0.5 × 0.8 forward and 0.2 × 0.5 sideways.
INSTANTIATE_TEST_SUITE_P(
    Clamps, LineFollowClampTest,
    ::testing::Values(ClampCase{"Lateral", Mode::Lateral, 1.0, 100.0, 0.4, 0.1 + 5.0, 0.0},
                      ClampCase{"LateralReversed", Mode::Lateral, -1.0, 100.0, 0.4, 0.1 - 5.0, 0.0},
                      ClampCase{"Forward", Mode::Forward, 1.0, -100.0, 0.4 - 8.0, 0.1, 0.0},
                      ClampCase{"Angular", Mode::Angular, -1.0, 100.0, 0.4, 0.1, -10.0}),
    [](const ::testing::TestParamInfo<ClampCase>& info) { return std::string(info.param.name); });

struct TranslationCase {
  const char* name;
  Mode mode;
  bool heading_hold;
};

class LineFollowTranslationTest : public LineFollowTest, public ::testing::WithParamInterface<TranslationCase> {};

TEST_P(LineFollowTranslationTest, CorrectsOneSpeedAndHoldsTheStartHeadingOnRequest) {
  const TranslationCase& c = GetParam();
  // Only the gains of the tuning record's heading PID count; its own limits
  // (a tiny output clamp and integral limit, a wide dead band, a derivative
  // filtered to nothing) would change every number below.
  pid_config.heading = foundation::PidConfig{3.0, 2.0, 0.5, 0.001, 5.0, 0.0, -0.01, 0.01};
  Config config = withMode(c.mode, c.heading_hold);
  config.heading_speed = 0.5;
  config.strafe_speed = 0.2;
  auto motion = makeMotion(config);
  // start takes the held heading from the pose (0.25f); heading_script then supplies 0.05 and 0.15
  // to the heading reads of the two cycles.
  odometry.pose = poseAt(0.0f, 0.0f, 0.25f);
  odometry.heading_script = {0.05, 0.15};
  motion->start();
  // The hold controller exists only when heading_hold is requested.
  EXPECT_EQ(Probe::headingHoldPid(*motion) != nullptr, c.heading_hold);

  cycle(*motion, 0.1);
  cycle(*motion, 0.1);

  const double start_heading = static_cast<double>(0.25f);
  const double e1 = start_heading - 0.05;
  const double e2 = start_heading - 0.15;
  // The gains are kp 3, ki 2 and kd 0.5: e1 = 0.2 gives 2·0.004 + 0.6 = 0.608, with no derivative
  // on the first step.
  const double hold1 = 2.0 * (e1 * kDt) + 3.0 * e1;
  // With e2 = 0.1: 2·0.006 + 0.3 + 0.5·(−0.1)/0.02 = −2.188.
  const double hold2 = 2.0 * (e1 * kDt + e2 * kDt) + 3.0 * e2 + 0.5 * (e2 - e1) / kDt;
  // 0.4 kp × 0.1 error.
  const double correction1 = 0.04;
  const double correction2 = 0.04;  // same error: no derivative
  const auto& telemetry = motion->getTelemetry();
  ASSERT_EQ(telemetry.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const double correction = i == 0 ? correction1 : correction2;
    const double wz = c.heading_hold ? (i == 0 ? hold1 : hold2) : 0.0;
    // Only the chosen axis gets the correction, scaled by that axis's limit: 0.4 + 0.04 × 0.8
    // forward, or 0.1 + 0.04 × 0.5 sideways.
    const double vx = c.mode == Mode::Forward ? 0.4 + correction * 0.8 : 0.4;
    const double vy = c.mode == Mode::Lateral ? 0.1 + correction * 0.5 : 0.1;
    EXPECT_NEAR(telemetry[i].correction, correction, kTight);
    EXPECT_NEAR(telemetry[i].heading_error_rad, c.heading_hold ? (i == 0 ? e1 : e2) : 0.0, kTight);
    expectCommand(telemetry[i], vx, vy, wz);
  }
  // Each cycle reads the heading once when holding, and never otherwise.
  EXPECT_EQ(log.count(CallKind::OdometryGetHeading), c.heading_hold ? 2u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, LineFollowTranslationTest,
                         ::testing::Values(TranslationCase{"LateralWithHold", Mode::Lateral, true},
                                           TranslationCase{"LateralWithoutHold", Mode::Lateral, false},
                                           TranslationCase{"ForwardWithHold", Mode::Forward, true},
                                           TranslationCase{"ForwardWithoutHold", Mode::Forward, false}),
                         [](const ::testing::TestParamInfo<TranslationCase>& info) {
                           return std::string(info.param.name);
                         });

struct AngularCase {
  const char* name;
  // An int, so values outside the named modes can be cast in.
  int mode;
  bool heading_hold;
  bool makes_hold_pid;
};

class LineFollowAngularTest : public LineFollowTest, public ::testing::WithParamInterface<AngularCase> {};

// Any mode value but Lateral and Forward steers by yaw rate and never holds
// the heading; only Angular itself skips making the hold's PID.
TEST_P(LineFollowAngularTest, CorrectionIsTheYawRateAndNoHeadingHoldActs) {
  const AngularCase& c = GetParam();
  Config config = withMode(static_cast<Mode>(c.mode), c.heading_hold);
  config.heading_speed = 0.5;
  config.strafe_speed = 0.2;
  auto motion = makeMotion(config);
  odometry.heading = 1.0;  // far off the start heading 0
  motion->start();

  for (int i = 0; i < 3; ++i) {
    cycle(*motion, 0.5);
  }

  for (const Record& record : motion->getTelemetry()) {
    EXPECT_EQ(record.heading_error_rad, 0.0);
    // Base speeds 0.4 and 0.1 pass through unchanged, and the yaw rate is exactly the correction.
    expectCommand(record, 0.4, 0.1, record.correction);
    // Constant error: 0.4 × 0.5 on every cycle, with no derivative.
    EXPECT_NEAR(record.correction, 0.2, kTight);
  }
  EXPECT_EQ(log.count(CallKind::OdometryGetHeading), 0u);
  const PidController* hold = Probe::headingHoldPid(*motion);
  // Mode 0, Angular, never makes the hold PID; other non-translation modes make it when the hold
  // is requested, even though it is never used.
  ASSERT_EQ(hold != nullptr, c.makes_hold_pid);
  if (hold != nullptr) {
    EXPECT_TRUE(hold->first_step);  // made, never used
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, LineFollowAngularTest,
                         ::testing::Values(AngularCase{"AngularWithHold", 0, true, false},
                                           AngularCase{"AngularWithoutHold", 0, false, false},
                                           AngularCase{"ModeFiveWithHold", 5, true, true},
                                           AngularCase{"ModeFiveWithoutHold", 5, false, false},
                                           AngularCase{"NegativeModeWithHold", -1, true, true}),
                         [](const ::testing::TestParamInfo<AngularCase>& info) {
                           return std::string(info.param.name);
                         });

struct WrapCase {
  const char* name;
  double heading_offset_rad;  // heading read during the cycle, from the start heading
  double heading_error_rad;
};

class LineFollowHeadingWrapTest : public LineFollowTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(LineFollowHeadingWrapTest, HoldTurnsTheShorterWay) {
  const WrapCase& c = GetParam();
  auto motion = makeMotion(withMode(Mode::Lateral, true));
  odometry.pose = poseAt(0.0f, 0.0f, 0.5f);
  motion->start();
  // The error is start minus current, wrapped to one turn: an offset of 1.5π gives −1.5π, which
  // wraps to +0.5π; an offset of 2π + 0.25 gives −0.25.
  odometry.heading = static_cast<double>(0.5f) + c.heading_offset_rad;

  motion->update(kDt);

  const Record& record = motion->getTelemetry().front();
  EXPECT_NEAR(record.heading_error_rad, c.heading_error_rad, kTight);
  EXPECT_NEAR(record.cmd_wz_radps, 2.0 * c.heading_error_rad, 1e-11);  // heading kp 2, first step
}

INSTANTIATE_TEST_SUITE_P(Wraps, LineFollowHeadingWrapTest,
                         ::testing::Values(WrapCase{"ThreeQuartersLeft", 1.5 * kPi, 0.5 * kPi},
                                           WrapCase{"ThreeQuartersRight", -1.5 * kPi, -0.5 * kPi},
                                           WrapCase{"FullTurnPlusALittle", 2 * kPi + 0.25, -0.25},
                                           WrapCase{"Unwrapped", 0.25, -0.25}),
                         [](const ::testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.name); });

TEST_F(LineFollowTest, TelemetryTrimsBeforeOrdinaryRecordsButNotBeforeTheLast) {
  Config config;
  config.has_distance_target = true;
  config.distance_m = 0.5;
  // No start: the first update starts the motion lazily, at the default origin.
  auto motion = makeMotion(config);

  for (int i = 1; i <= 3000; ++i) {
    motion->update(kDt);
  }
  ASSERT_EQ(motion->getTelemetry().size(), 3000u);
  // The 3001st ordinary record first drops the oldest 1500, leaving records 1501 to 3001.
  motion->update(kDt);
  const auto& telemetry = motion->getTelemetry();
  ASSERT_EQ(telemetry.size(), 1501u);
  EXPECT_NEAR(telemetry.front().time_s, 1501 * kDt, 1e-9);
  EXPECT_NEAR(telemetry.back().time_s, 3001 * kDt, 1e-9);

  for (int i = 3002; i <= 4500; ++i) {
    motion->update(kDt);
  }
  // Refilled to the 3000-record cap by cycle 4500.
  ASSERT_EQ(telemetry.size(), 3000u);
  odometry.pose = poseAt(0.5f, 0.0f);
  // 0.5 m from the origin meets the target, so this finishing record is appended without a trim,
  // giving 3001.
  motion->update(kDt);
  ASSERT_TRUE(motion->isFinished());
  EXPECT_EQ(telemetry.size(), 3001u);
  EXPECT_TRUE(telemetry.back().finished);
  EXPECT_NEAR(telemetry.back().time_s, 4501 * kDt, 1e-9);
}

TEST_F(LineFollowTest, TuningRecordCountsAsItIsAtStart) {
  pid_config = {};  // all limits 0 at construction
  Config config = withMode(Mode::Forward, true);
  config.heading_speed = 0.5;
  config.strafe_speed = 0.2;
  auto motion = makeMotion(config);
  // These values are set before start and are used.
  pid_config.linear.max_velocity = 0.8;
  pid_config.lateral.max_velocity = 0.5;
  pid_config.heading.kp = 1.5;
  odometry.heading = -0.1;
  motion->start();

  // These changes come after start and are ignored; zeroing the heading gains would otherwise
  // remove the yaw command.
  pid_config.linear.max_velocity = 9.0;
  pid_config.lateral.max_velocity = 9.0;
  pid_config.heading = foundation::PidConfig{};
  cycle(*motion, 0.5);

  const Record& record = motion->getTelemetry().front();
  EXPECT_NEAR(record.heading_speed_mps, 0.4, kTight);
  EXPECT_NEAR(record.strafe_speed_mps, 0.1, kTight);
  // Forward gets 0.4 + (0.4 kp × 0.5) × 0.8, and the hold gets kp 1.5 × (start heading 0 − read
  // −0.1).
  expectCommand(record, 0.4 + 0.2 * 0.8, 0.1, 1.5 * 0.1);
}

TEST_F(LineFollowTest, UnusableDtOnANewMotionStartsItAndCommandsNothing) {
  auto motion = makeMotion(withMode(Mode::Lateral, true));
  odometry.pose = poseAt(1.0f, 1.0f, 0.5f);
  // start is expected to reset the drive's loops, which clears this integral.
  drive.vx_pid.integral = 0.7;  // marks whether the drive's loops were reset
  drive.setVelocity(ChassisVelocity{9.0, 9.0, 9.0});

  motion->update(0.0);

  // The lazy start reads the pose, then the unusable dt ends the update before any odometry
  // update, drive call or record.
  EXPECT_EQ(log.kinds(), std::vector<CallKind>{CallKind::OdometryGetPose});
  EXPECT_EQ(drive.vx_pid.integral, 0.0);
  expectVelocity(drive.target_velocity, 9.0, 9.0, 9.0);
  EXPECT_TRUE(motion->getTelemetry().empty());

  // Measured from the origin that start captured; the skipped cycle added no time.
  odometry.pose = poseAt(1.3f, 1.4f);
  odometry.heading = 0.5;
  motion->update(kDt);
  const Record& record = motion->getTelemetry().front();
  // Distance is measured from (1, 1), the origin captured when the zero-dt update started the
  // motion.
  EXPECT_NEAR(record.straight_distance_m, std::hypot(static_cast<double>(1.3f) - 1.0, static_cast<double>(1.4f) - 1.0),
              kTight);
  EXPECT_NEAR(record.heading_error_rad, static_cast<double>(0.5f) - 0.5, kTight);
  EXPECT_EQ(record.time_s, kDt);
}

// Logging is never switched on in this executable, so an unusable dt costs
// neither formatting nor output (its warning is tested with logging on in
// directional_line_follow_motion_warning_test.cpp).
TEST_F(LineFollowTest, UnusableDtWhileRunningTouchesNothing) {
  fakes::ScopedLogCapture capture;
  auto motion = makeMotion(withMode(Mode::Lateral, true));
  cycle(*motion, 0.1);
  log.clear();
  // Reserving after the clear lets fake calls be recorded without allocating, so any allocation
  // counted below would come from the motion.
  log.calls.reserve(64);
  drive.setVelocity(ChassisVelocity{9.0, 9.0, 9.0});

  fakes::AllocationCounter counter;
  // All four unusable values arrive while the motion is running and already has one record.
  for (const double dt : {0.0, -kDt, kNaN, kInf}) {
    cycle(*motion, 0.3, dt);
  }
  const std::size_t allocations = counter.allocations();

  EXPECT_EQ(allocations, 0u);
  EXPECT_TRUE(capture.lines().empty());
  EXPECT_TRUE(log.calls.empty());
  expectVelocity(drive.target_velocity, 9.0, 9.0, 9.0);
  ASSERT_EQ(motion->getTelemetry().size(), 1u);
  motion->update(kDt);
  // The skipped cycles added no time, so this is only the second recorded cycle.
  EXPECT_NEAR(motion->getTelemetry().back().time_s, 2 * kDt, kTight);
}

struct NonFiniteTargetCase {
  const char* name;
  double distance_m;
  const char* message;
};

class LineFollowNonFiniteTargetTest : public LineFollowTest,
                                      public ::testing::WithParamInterface<NonFiniteTargetCase> {};

// A distance that can never be reached (or is reached at once for no
// reason) would make the motion's end meaningless: a start refuses it
// before it changes anything.
TEST_P(LineFollowNonFiniteTargetTest, StartsRefuseADistanceTargetThatIsNotFinite) {
  const NonFiniteTargetCase& c = GetParam();
  Config config;
  config.has_distance_target = true;
  config.distance_m = c.distance_m;
  auto motion = makeMotion(config);
  // Marker: a refused start must leave the drive's loops unreset.
  drive.vx_pid.integral = 0.7;

  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      // Both the explicit start and the lazy start inside update refuse the target with the same
      // message.
      attempt == 0 ? motion->start() : motion->update(kDt);
      FAIL() << "no exception";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
  EXPECT_TRUE(log.calls.empty());
  EXPECT_EQ(drive.vx_pid.integral, 0.7);
  EXPECT_TRUE(motion->getTelemetry().empty());
  EXPECT_FALSE(motion->isFinished());

  // Without a distance target the value is never used, and not refused.
  config.has_distance_target = false;
  auto unbounded = makeMotion(config);
  EXPECT_NO_THROW(unbounded->update(kDt));
  EXPECT_EQ(unbounded->getTelemetry().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, LineFollowNonFiniteTargetTest,
    ::testing::Values(
        NonFiniteTargetCase{"NaN", kNaN, "DirectionalLineFollowMotion: distance_m must be finite (got nan)"},
        NonFiniteTargetCase{"Infinite", kInf, "DirectionalLineFollowMotion: distance_m must be finite (got inf)"},
        NonFiniteTargetCase{"NegativeInfinite", -kInf,
                            "DirectionalLineFollowMotion: distance_m must be finite (got -inf)"}),
    [](const ::testing::TestParamInfo<NonFiniteTargetCase>& info) { return std::string(info.param.name); });

class LineFollowGlitchTest : public LineFollowTest, public ::testing::WithParamInterface<double> {};

// A sensor error, pose or heading that glitches to NaN or infinity for a
// cycle gets no correction in that cycle and leaves no trace in the loops:
// afterwards the motion commands exactly what one that never saw it does.
TEST_P(LineFollowGlitchTest, BadReadingLeavesNoTraceInTheLoops) {
  const double bad = GetParam();
  Config config = withMode(Mode::Lateral, true);
  config.ki = 0.5;
  config.heading_speed = 0.5;
  config.has_distance_target = true;
  config.distance_m = 0.4;
  auto motion = makeMotion(config);
  fakes::FakeOdometry twin_odometry;
  // The twin shares the drive and tuning record but has its own odometry, so it never sees the bad
  // readings and serves as the reference.
  auto twin = std::make_unique<DirectionalLineFollowMotion>(MotionContext{drive, twin_odometry, pid_config}, config);
  motion->start();
  twin->start();

  cycle(*motion, 0.1);
  cycle(*twin, 0.1);
  odometry.heading = bad;
  // A NaN coordinate yields a NaN distance, which must not count as reaching 0.4.
  odometry.pose = poseAt(static_cast<float>(kNaN), 0.0f);  // no distance: no completion
  cycle(*motion, bad);
  const Record glitch = motion->getTelemetry().back();
  EXPECT_EQ(glitch.correction, 0.0);
  // Only the base forward speed 0.5 × 0.8 remains; the lateral correction and the hold output are
  // both zero.
  expectCommand(glitch, 0.4, 0.0, 0.0);
  EXPECT_FALSE(motion->isFinished());

  // Both odometries now read the same values, so any difference below can only come from state
  // left behind by the glitch.
  odometry.heading = 0.05;
  odometry.pose = poseAt(0.1f, 0.0f);
  twin_odometry.heading = 0.05;
  twin_odometry.pose = poseAt(0.1f, 0.0f);
  for (const double error : {0.2, 0.15, 0.1}) {
    cycle(*motion, error);
    cycle(*twin, error);
    const Record& got = motion->getTelemetry().back();
    const Record& want = twin->getTelemetry().back();
    // Exact equality: the glitch must have changed neither the integral nor the previous error of
    // either PID.
    EXPECT_EQ(got.correction, want.correction);
    EXPECT_EQ(got.cmd_vy_mps, want.cmd_vy_mps);
    EXPECT_EQ(got.cmd_wz_radps, want.cmd_wz_radps);
  }

  // 0.4 m from the origin reaches the target, so the motion still completes after a glitch.
  odometry.pose = poseAt(0.4f, 0.0f);
  motion->update(kDt);
  EXPECT_TRUE(motion->isFinished());
}

INSTANTIATE_TEST_SUITE_P(Readings, LineFollowGlitchTest, ::testing::Values(kNaN, kInf, -kInf),
                         [](const ::testing::TestParamInfo<double>& info) {
                           return std::isnan(info.param) ? std::string("NaN")
                                                         : info.param > 0 ? "Infinite" : "NegativeInfinite";
                         });

struct ClosedLoopCase {
  const char* name;
  Mode mode;
  double heading_speed;
  double strafe_speed;
  double kp;
  double kd;
};

class LineFollowClosedLoopTest : public LineFollowTest, public ::testing::WithParamInterface<ClosedLoopCase> {};

// A line 5 cm to the side of the direction of travel; the sensor reads the
// offset of the line from the robot, positive along the robot's +x or +y
// axis, so a positive correction moves or turns the robot towards it.
TEST_P(LineFollowClosedLoopTest, ConvergesOntoTheLineAndEndsAtTheDistance) {
  const ClosedLoopCase& c = GetParam();
  Config config;
  config.correction_mode = c.mode;
  config.heading_speed = c.heading_speed;
  config.strafe_speed = c.strafe_speed;
  config.kp = c.kp;
  config.kd = c.kd;
  config.has_distance_target = true;
  config.distance_m = 1.0;
  auto motion = makeMotion(config);
  closeTheLoop();
  motion->start();

  // With no strafe speed the robot travels along x and the line offset is in y; otherwise the
  // roles swap.
  const bool along_x = c.strafe_speed == 0.0;
  int cycles = 0;
  while (!motion->isFinished() && cycles < 2000) {
    // The sensor error is the line's position minus the plant position across the direction of
    // travel.
    cycle(*motion, along_x ? 0.05 - plant_y_m : 0.05 - plant_x_m);
    ++cycles;
  }

  ASSERT_TRUE(motion->isFinished());
  // Ends within 5 mm of the line.
  EXPECT_NEAR(along_x ? plant_y_m : plant_x_m, 0.05, 0.005);
  EXPECT_GE(std::hypot(plant_x_m, plant_y_m), 1.0);
  // The motion stops on the first cycle at or past 1 m, so it overshoots by less than 2 cm.
  EXPECT_LT(std::hypot(plant_x_m, plant_y_m), 1.02);
  EXPECT_EQ(log.count(CallKind::KinematicsHardStop), 0u);
}

INSTANTIATE_TEST_SUITE_P(Runs, LineFollowClosedLoopTest,
                         // Steering needs the derivative to damp the swing of the heading.
                         ::testing::Values(ClosedLoopCase{"SteerByYawRate", Mode::Angular, 0.25, 0.0, 20.0, 14.0},
                                           ClosedLoopCase{"StrafeOntoTheLine", Mode::Lateral, 0.5, 0.0, 3.0, 0.2},
                                           ClosedLoopCase{"SidewaysShiftForward", Mode::Forward, 0.0, 0.8, 3.0, 0.2}),
                         [](const ::testing::TestParamInfo<ClosedLoopCase>& info) {
                           return std::string(info.param.name);
                         });

// Cycles that do not grow the telemetry array allocate nothing: commanded
// cycles with both loops, the completing cycle and the finished hold.
TEST_F(LineFollowTest, UpdateAllocatesOnlyForTelemetryGrowth) {
  // Pre-sizing the fakes' logs keeps their growth out of the counts.
  log.calls.reserve(1 << 16);
  kinematics.commands.reserve(1 << 12);
  Config config = withMode(Mode::Lateral, true);
  config.heading_speed = 0.5;
  config.has_distance_target = true;
  config.distance_m = 0.5;
  auto motion = makeMotion(config);
  closeTheLoop();
  motion->start();

  int measured = 0;
  for (int i = 0; i < 1500; ++i) {
    // Capacity is captured before the cycle; a cycle that grew the telemetry array is excluded
    // from the zero-allocation check.
    const std::size_t capacity = motion->getTelemetry().capacity();
    fakes::AllocationCounter counter;
    cycle(*motion, 0.05 - plant_y_m);
    const std::size_t allocations = counter.allocations();
    if (motion->getTelemetry().capacity() == capacity) {
      EXPECT_EQ(allocations, 0u) << "cycle " << i + 1;
      ++measured;
    }
  }
  EXPECT_TRUE(motion->isFinished());
  // Nearly every cycle is checked; only the growth cycles are skipped.
  EXPECT_GT(measured, 1400);
}

}  // namespace
}  // namespace libvela::motion
