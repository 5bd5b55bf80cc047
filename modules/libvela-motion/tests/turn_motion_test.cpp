#include "turn_motion.hpp"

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
using libvela::motion::AxisConstraints;
using libvela::motion::kPi;
using libvela::motion::kTwoPi;
using libvela::motion::TurnConfig;
using libvela::motion::TurnMotion;

using fakes::concat;
using fakes::expectVelocity;
using fakes::kBemfSuffix;
using fakes::kDriveUpdate;
using fakes::kDt;
using fakes::kInf;
using fakes::kNaN;
using fakes::kTight;
using fakes::runToCompletion;

// A running cycle reads the heading after advancing the odometry and asks
// the drive for its estimate; the drive's update reads the gyro, measures,
// then applies.
const std::vector<CallKind> kTurnReads = {CallKind::OdometryUpdate, CallKind::OdometryGetHeading,
                                          CallKind::KinematicsEstimateVelocity};

TurnConfig turnBy(double target_angle_rad) {
  TurnConfig config;
  config.target_angle_rad = target_angle_rad;
  return config;
}

TurnConfig turnWithoutTarget(double target_angle_rad) {
  TurnConfig config = turnBy(target_angle_rad);
  config.has_angle_target = false;
  return config;
}

class TurnMotionTest : public ::testing::Test, protected fakes::FakeRobot {
 protected:
  TurnMotionTest() { pid_config.angular = AxisConstraints{1.0, 1.0, 0.0}; }
  ~TurnMotionTest() override { libvela::drive::bemfDisabledFlag() = false; }

  std::unique_ptr<TurnMotion> makeMotion(const TurnConfig& config) {
    return std::make_unique<TurnMotion>(libvela::motion::MotionContext{drive, odometry, pid_config}, config);
  }

  // Lets the fake robot turn by the yaw rate that the kinematics applied in
  // the previous cycle, as an ideal base would. The odometry reports the
  // heading wrapped into [-π, π], so long turns cross the wrap.
  void closeTheLoop(double heading_rad = 0.0) {
    plant_heading_rad = heading_rad;
    odometry.heading = std::remainder(heading_rad, kTwoPi);
    odometry.on_update = [this](double dt) {
      plant_heading_rad += kinematics.last_command.wz_radps * dt;
      odometry.heading = std::remainder(plant_heading_rad, kTwoPi);
    };
  }

  // The turn rate handed to the drive by the last commanding update.
  double commandedRate() const { return drive.target_velocity.wz_radps; }

  libvela::motion::UnifiedMotionPidConfig pid_config;
  double plant_heading_rad = 0.0;
};

TEST_F(TurnMotionTest, FirstCycleFollowsProfileAndPid) {
  auto motion = makeMotion(turnBy(1.0));
  // Gains, feed-forward and angular limits are copied at construction.
  pid_config.heading.kp = 50.0;
  pid_config.velocity_ff = 3.0;
  pid_config.angular = AxisConstraints{0.001, 0.001, 0.0};

  motion->update(kDt);

  // Lazy start (start heading), then one full cycle. The setpoint moves to
  // (0.0002, 0.02); the heading PID adds 2 × 0.0002 (first step, no
  // derivative).
  EXPECT_EQ(log.kinds(), concat(concat({CallKind::OdometryGetHeading}, kTurnReads), kDriveUpdate));
  EXPECT_EQ(log.calls[1].args[0], kDt);
  expectVelocity(drive.target_velocity, 0.0, 0.0, 0.0204);
  expectVelocity(kinematics.last_command, 0.0, 0.0, 0.0204);
  EXPECT_EQ(motion->getFilteredVelocity(), 0.0);
  EXPECT_FALSE(motion->isFinished());
  EXPECT_FALSE(motion->hasReachedAngle());
}

struct ClosedLoopCase {
  const char* name;
  double target_angle_rad;
  double start_heading_rad;
};

class TurnMotionClosedLoopTest : public TurnMotionTest, public ::testing::WithParamInterface<ClosedLoopCase> {};

// Targets beyond half a turn are turned the whole way: the angle is summed
// from the per-cycle changes and never wrapped, so a full turn ends where it
// began only after going once round.
TEST_P(TurnMotionClosedLoopTest, TurnsTheWholeAngleAndHardStopsOnce) {
  const ClosedLoopCase& c = GetParam();
  pid_config.angular = AxisConstraints{2.0, 4.0, 0.0};
  auto motion = makeMotion(turnBy(c.target_angle_rad));
  closeTheLoop(c.start_heading_rad);

  const int cycles = runToCompletion(*motion);

  ASSERT_TRUE(motion->isFinished()) << "not finished after " << cycles << " cycles";
  EXPECT_LE(std::abs(plant_heading_rad - c.start_heading_rad - c.target_angle_rad), pid_config.angle_tolerance_rad);
  EXPECT_EQ(log.count(CallKind::KinematicsHardStop), 1u);
  EXPECT_TRUE(motion->hasReachedAngle());
  // At 2 rad/s and 4 rad/s² the profile alone takes |angle|/2 + 0.5 s.
  EXPECT_GT(cycles * kDt, std::abs(c.target_angle_rad) / 2.0 + 0.5 - 0.1);
  EXPECT_LT(cycles * kDt, std::abs(c.target_angle_rad) / 2.0 + 0.5 + 1.0);
}

INSTANTIATE_TEST_SUITE_P(Runs, TurnMotionClosedLoopTest,
                         ::testing::Values(ClosedLoopCase{"FullTurn", kTwoPi, 0.0},
                                           ClosedLoopCase{"ThreeQuarterTurn", 1.5 * kPi, 0.0},
                                           ClosedLoopCase{"QuarterTurnClockwise", -0.5 * kPi, 0.0},
                                           ClosedLoopCase{"TwoTurnsClockwiseFromNearPi", -2.0 * kTwoPi, 3.0},
                                           ClosedLoopCase{"HalfTurnAcrossTheWrap", kPi, 2.5}),
                         [](const ::testing::TestParamInfo<ClosedLoopCase>& info) {
                           return std::string(info.param.name);
                         });

struct ChangeCase {
  const char* name;
  double heading_rad;  // read on the first update, from a start heading of 0
  double counted_rad;
};

class TurnMotionChangeTest : public TurnMotionTest, public ::testing::WithParamInterface<ChangeCase> {};

// A change of π or more within one cycle is taken the short way round, and
// exactly ±π counts as -π.
TEST_P(TurnMotionChangeTest, CountsTheCycleChangeInMinusPiToPi) {
  const ChangeCase& c = GetParam();
  pid_config.angle_tolerance_rad = 1e-9;
  auto motion = makeMotion(turnBy(c.counted_rad));
  odometry.heading_script = {0.0, c.heading_rad};

  motion->update(kDt);

  EXPECT_TRUE(motion->hasReachedAngle());
  EXPECT_NEAR(motion->getFilteredVelocity(), 0.3 * (c.counted_rad / kDt), 1e-9);
  // Far too fast to settle, so the turn goes on.
  EXPECT_FALSE(motion->isFinished());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, TurnMotionChangeTest,
    ::testing::Values(ChangeCase{"ExactlyPlusPi", kPi, -kPi}, ChangeCase{"ExactlyMinusPi", -kPi, -kPi},
                      ChangeCase{"BeyondPi", kPi + 0.5, -kPi + 0.5}, ChangeCase{"BeyondMinusPi", -kPi - 0.5, kPi - 0.5},
                      ChangeCase{"FullTurnAndABit", kTwoPi + 0.25, 0.25}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

struct SettleCase {
  const char* name;
  double filtered_radps;  // the filtered rate after the first update
  bool completes;
};

class TurnMotionSettleTest : public TurnMotionTest, public ::testing::WithParamInterface<SettleCase> {};

// On the target and at rest, a warm start sets the rate the filter decays
// from: 0.7 × initial after one update of a still robot.
TEST_P(TurnMotionSettleTest, SettleBoundIsStrict) {
  const SettleCase& c = GetParam();
  double initial_radps = c.filtered_radps / 0.7;
  while (0.7 * initial_radps < c.filtered_radps) {
    initial_radps = std::nextafter(initial_radps, kInf);
  }
  while (0.7 * initial_radps > c.filtered_radps) {
    initial_radps = std::nextafter(initial_radps, -kInf);
  }
  ASSERT_EQ(0.7 * initial_radps, c.filtered_radps);
  auto motion = makeMotion(turnBy(0.0));
  motion->startWarm(0.0, initial_radps);

  motion->update(kDt);

  EXPECT_EQ(motion->getFilteredVelocity(), c.filtered_radps);
  EXPECT_EQ(motion->isFinished(), c.completes);
  EXPECT_EQ(log.count(CallKind::KinematicsHardStop), c.completes ? 1u : 0u);
  EXPECT_TRUE(motion->hasReachedAngle());
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, TurnMotionSettleTest,
    ::testing::Values(SettleCase{"AtTheBound", 0.05, false}, SettleCase{"AtTheNegativeBound", -0.05, false},
                      SettleCase{"JustBelow", std::nextafter(0.05, 0.0), true},
                      SettleCase{"JustAboveNegative", std::nextafter(-0.05, 0.0), true}),
    [](const ::testing::TestParamInfo<SettleCase>& info) { return std::string(info.param.name); });

struct ToleranceCase {
  const char* name;
  double target_angle_rad;
  bool completes;
};

class TurnMotionToleranceTest : public TurnMotionTest, public ::testing::WithParamInterface<ToleranceCase> {};

TEST_P(TurnMotionToleranceTest, ToleranceIsInclusive) {
  const ToleranceCase& c = GetParam();
  auto motion = makeMotion(turnBy(c.target_angle_rad));

  motion->update(kDt);

  EXPECT_EQ(motion->isFinished(), c.completes);
  EXPECT_EQ(motion->hasReachedAngle(), c.completes);
  EXPECT_EQ(kinematics.commands.size(), 1u);
  if (!c.completes) {
    EXPECT_GT(commandedRate() * c.target_angle_rad, 0.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Bounds, TurnMotionToleranceTest,
                         ::testing::Values(ToleranceCase{"AtTheTolerance", 0.035, true},
                                           ToleranceCase{"AtTheNegativeTolerance", -0.035, true},
                                           ToleranceCase{"JustBeyond", std::nextafter(0.035, 1.0), false},
                                           ToleranceCase{"JustBeyondNegative", std::nextafter(-0.035, -1.0), false}),
                         [](const ::testing::TestParamInfo<ToleranceCase>& info) {
                           return std::string(info.param.name);
                         });

struct FrictionCase {
  const char* name;
  double kS;
  double remaining_in_tolerances;  // the target, in multiples of the tolerance
  double term_in_kS;               // the expected term, in multiples of kS
};

class TurnMotionStaticFrictionTest : public TurnMotionTest, public ::testing::WithParamInterface<FrictionCase> {};

// The same still robot under two turns that differ only in kS: the
// commands differ by the static-friction term.
TEST_P(TurnMotionStaticFrictionTest, PushesTowardsTheTargetFadingInsideTheTolerance) {
  const FrictionCase& c = GetParam();
  const double target_rad = c.remaining_in_tolerances * pid_config.angle_tolerance_rad;
  TurnConfig config = turnWithoutTarget(target_rad);
  auto plain = makeMotion(config);
  config.kS = c.kS;
  auto pushed = makeMotion(config);

  for (int cycle = 0; cycle < 3; ++cycle) {
    plain->update(kDt);
    const double plain_radps = commandedRate();
    pushed->update(kDt);
    EXPECT_NEAR(commandedRate() - plain_radps, c.term_in_kS * c.kS, kTight) << "cycle " << cycle + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Terms, TurnMotionStaticFrictionTest,
    ::testing::Values(FrictionCase{"TwiceTheTolerance", 0.1, 2.0, 1.0},
                      FrictionCase{"HalfTheTolerance", 0.1, 0.5, 0.5},
                      FrictionCase{"MinusTwiceTheTolerance", 0.1, -2.0, -1.0},
                      FrictionCase{"MinusHalfTheTolerance", 0.1, -0.5, -0.5},
                      FrictionCase{"NegativeKsAddsNothing", -0.1, 2.0, 0.0},
                      FrictionCase{"OnTheTarget", 0.1, 0.0, 0.0}),
    [](const ::testing::TestParamInfo<FrictionCase>& info) { return std::string(info.param.name); });

TEST_F(TurnMotionTest, StaticFrictionSumIsClampedToTheSpeedLimit) {
  TurnConfig config = turnWithoutTarget(2.0);
  config.kS = 5.0;
  auto motion = makeMotion(config);
  motion->update(kDt);
  EXPECT_EQ(commandedRate(), 1.0);

  config = turnWithoutTarget(-2.0);
  config.kS = 5.0;
  config.speed_scale = 0.5;
  motion = makeMotion(config);
  motion->update(kDt);
  EXPECT_EQ(commandedRate(), -0.5);
}

// With a tolerance of 0 the term's ratio is ±infinity off the target
// (clamped to ±1) and 0/0 on it, where the term must be 0, not NaN.
TEST_F(TurnMotionTest, StaticFrictionWithZeroToleranceStaysFinite) {
  pid_config.angle_tolerance_rad = 0.0;
  TurnConfig config = turnWithoutTarget(0.0);
  config.kS = 0.2;
  auto on_target = makeMotion(config);
  on_target->update(kDt);
  EXPECT_EQ(commandedRate(), 0.0);
  EXPECT_EQ(kinematics.last_command.wz_radps, 0.0);

  config.target_angle_rad = -0.1;
  auto off_target = makeMotion(config);
  config.kS = 0.0;
  auto plain = makeMotion(config);
  plain->update(kDt);
  const double plain_radps = commandedRate();
  off_target->update(kDt);
  EXPECT_NEAR(commandedRate() - plain_radps, -0.2, kTight);

  // With an angle target, standing on it completes as usual.
  config = turnBy(0.0);
  config.kS = 0.2;
  auto completing = makeMotion(config);
  completing->update(kDt);
  EXPECT_TRUE(completing->isFinished());
}

struct ScaleCase {
  const char* name;
  double speed_scale;
  double limit_radps;
};

class TurnMotionSpeedScaleTest : public TurnMotionTest, public ::testing::WithParamInterface<ScaleCase> {};

// On a robot that never turns, the PID keeps pushing until the command runs
// into the scaled angular limit.
TEST_P(TurnMotionSpeedScaleTest, ClampsCommandToScaledAngularLimit) {
  const ScaleCase& c = GetParam();
  TurnConfig config = turnBy(-5.0);
  config.speed_scale = c.speed_scale;
  auto motion = makeMotion(config);

  double largest_radps = 0.0;
  for (int cycle = 0; cycle < 200; ++cycle) {
    motion->update(kDt);
    largest_radps = std::max(largest_radps, std::abs(commandedRate()));
  }
  EXPECT_EQ(largest_radps, c.limit_radps);
  EXPECT_EQ(commandedRate(), -c.limit_radps);
}

INSTANTIATE_TEST_SUITE_P(Scales, TurnMotionSpeedScaleTest,
                         ::testing::Values(ScaleCase{"Full", 1.0, 1.0}, ScaleCase{"Half", 0.5, 0.5},
                                           ScaleCase{"AboveOne", 5.0, 1.0}, ScaleCase{"Zero", 0.0, 0.01},
                                           ScaleCase{"Negative", -1.0, 0.01}),
                         [](const ::testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

class TurnMotionCompletionTest : public TurnMotionTest, public ::testing::WithParamInterface<bool> {};

// The default config (target 0) on a robot at rest completes at once,
// before the all-zero angular limits of a default tuning record are looked
// at.
TEST_P(TurnMotionCompletionTest, DefaultConfigCompletesOnFirstCycle) {
  const bool suppress = GetParam();
  pid_config = {};
  auto motion = makeMotion(TurnConfig{});
  motion->setSuppressHardStop(suppress);
  motion->start();
  drive.vx_pid.integral = 0.5;  // marks whether the drive's loops were reset
  log.clear();

  motion->update(kDt);

  const std::vector<CallKind> stop = suppress ? std::vector<CallKind>{}
                                              : std::vector<CallKind>{CallKind::KinematicsHardStop};
  EXPECT_EQ(log.kinds(), concat(concat(kTurnReads, stop), kDriveUpdate));
  EXPECT_EQ(log.calls.back().args[3], kDt);
  EXPECT_TRUE(motion->isFinished());
  expectVelocity(drive.target_velocity, 0.0, 0.0, 0.0);
  ASSERT_EQ(kinematics.commands.size(), 1u);
  expectVelocity(kinematics.commands[0], 0.0, 0.0, 0.0);
  EXPECT_EQ(drive.vx_pid.integral, suppress ? 0.5 : 0.0);

  fakes::expectFinishedHold(*motion, *this);

  // start() leaves a finished turn finished; hasReachedAngle answers without
  // a read, even once the robot has been turned away.
  log.clear();
  odometry.heading = 1.0;
  motion->start();
  EXPECT_TRUE(motion->hasReachedAngle());
  EXPECT_TRUE(log.calls.empty());
  EXPECT_TRUE(motion->isFinished());
}

INSTANTIATE_TEST_SUITE_P(HardStop, TurnMotionCompletionTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Suppressed" : "HardStop");
                         });

TEST_F(TurnMotionTest, StartRunsOnceAndResetsDriveLoops) {
  auto motion = makeMotion(turnBy(1.0));
  EXPECT_FALSE(motion->hasReachedAngle());  // not started
  EXPECT_TRUE(log.calls.empty());

  drive.wz_pid.integral = 0.5;
  drive.wz_pid.prev_measurement = 0.25;
  motion->start();
  EXPECT_EQ(drive.wz_pid.integral, 0.0);
  EXPECT_EQ(drive.wz_pid.prev_measurement, 0.0);
  EXPECT_EQ(log.kinds(), std::vector<CallKind>{CallKind::OdometryGetHeading});

  drive.wz_pid.integral = 0.5;
  motion->start();
  EXPECT_EQ(drive.wz_pid.integral, 0.5);
  EXPECT_EQ(log.calls.size(), 1u);
}

// The angle is counted from the heading read at start, not from 0.
TEST_F(TurnMotionTest, CountsFromTheHeadingAtStart) {
  odometry.heading = -3.0;
  auto motion = makeMotion(turnBy(0.5));
  motion->start();
  odometry.heading = -2.5;
  motion->update(kDt);
  EXPECT_TRUE(motion->hasReachedAngle());
  EXPECT_NEAR(motion->getFilteredVelocity(), 0.3 * 0.5 / kDt, 1e-9);
}

TEST_F(TurnMotionTest, StartWarmStartsProfileAndFilterAtTheGivenRate) {
  auto warm = makeMotion(turnBy(1.0));
  auto offset = makeMotion(turnBy(1.0));
  drive.wz_pid.integral = 0.7;

  warm->startWarm(0.0, 0.5);
  offset->startWarm(0.3, 0.5);  // the offset has no effect
  EXPECT_EQ(warm->getFilteredVelocity(), 0.5);
  EXPECT_EQ(drive.wz_pid.integral, 0.7);
  EXPECT_EQ(log.kinds(), (std::vector<CallKind>{CallKind::OdometryGetHeading, CallKind::OdometryGetHeading}));

  std::vector<double> rates_radps;
  for (TurnMotion* motion : {warm.get(), offset.get()}) {
    odometry.heading_script = {0.004};
    motion->update(kDt);
    // Filter 0.7 × 0.5 + 0.3 × 0.004 / 0.02; profile from (0, 0.5) at
    // 1 rad/s² to (0.0102, 0.52); PID 2 × (0.0102 - 0.004).
    EXPECT_NEAR(motion->getFilteredVelocity(), 0.41, kTight);
    EXPECT_NEAR(commandedRate(), 0.52 + 0.0124, kTight);
    rates_radps.push_back(commandedRate());
  }
  EXPECT_EQ(rates_radps[0], rates_radps[1]);
  EXPECT_EQ(drive.wz_pid.integral, 0.7);  // ki = 0: the loop's integral is kept
}

TEST_F(TurnMotionTest, StartWarmRearmsFinishedTurnFromCurrentHeading) {
  pid_config.angular = AxisConstraints{2.0, 4.0, 0.0};
  auto motion = makeMotion(turnBy(0.5 * kPi));
  closeTheLoop();
  runToCompletion(*motion);
  ASSERT_TRUE(motion->isFinished());

  motion->startWarm(0.0, 0.0);
  EXPECT_FALSE(motion->isFinished());
  EXPECT_FALSE(motion->hasReachedAngle());  // counted from zero again
  const double rearmed_at_rad = plant_heading_rad;
  runToCompletion(*motion);
  ASSERT_TRUE(motion->isFinished());
  EXPECT_NEAR(plant_heading_rad - rearmed_at_rad, 0.5 * kPi, pid_config.angle_tolerance_rad);
  EXPECT_EQ(log.count(CallKind::KinematicsHardStop), 2u);
}

TEST_F(TurnMotionTest, ToleranceIsReadFromTuningRecordEachCycle) {
  auto motion = makeMotion(turnBy(1.0));
  motion->start();
  odometry.heading = 0.75;  // stuck 0.25 rad short
  for (int cycle = 0; cycle < 60; ++cycle) {
    motion->update(kDt);
  }
  ASSERT_LT(std::abs(motion->getFilteredVelocity()), 0.05);
  EXPECT_FALSE(motion->isFinished());
  EXPECT_FALSE(motion->hasReachedAngle());

  pid_config.angle_tolerance_rad = 0.25;
  EXPECT_TRUE(motion->hasReachedAngle());
  motion->update(kDt);
  EXPECT_TRUE(motion->isFinished());
}

TEST_F(TurnMotionTest, WithoutAngleTargetRunsOnAndHasNoGuardAtStart) {
  libvela::drive::bemfDisabledFlag() = true;
  auto motion = makeMotion(turnWithoutTarget(0.5));
  closeTheLoop();

  EXPECT_NO_THROW(motion->start());
  for (int cycle = 0; cycle < 300; ++cycle) {
    motion->update(kDt);
  }

  // Settled on the goal long ago, yet only the caller ends this turn.
  EXPECT_FALSE(motion->isFinished());
  EXPECT_NEAR(plant_heading_rad, 0.5, 0.005);
  EXPECT_LT(std::abs(motion->getFilteredVelocity()), 0.05);
  EXPECT_EQ(log.count(CallKind::KinematicsHardStop), 0u);

  EXPECT_THROW(motion->hasReachedAngle(), std::logic_error);
  libvela::drive::bemfDisabledFlag() = false;
  EXPECT_TRUE(motion->hasReachedAngle());
}

enum class Operation { Start, LazyStart, StartWarm, HasReachedAngle };

struct GuardCase {
  const char* name;
  Operation operation;
  bool has_angle_target;
  const char* context;  // null: no guard
};

class TurnMotionBemfGuardTest : public TurnMotionTest, public ::testing::WithParamInterface<GuardCase> {
 protected:
  static void run(TurnMotion& motion, Operation operation) {
    switch (operation) {
      case Operation::Start: motion.start(); return;
      case Operation::LazyStart: motion.update(kDt); return;
      case Operation::StartWarm: motion.startWarm(0.0, 0.3); return;
      case Operation::HasReachedAngle: motion.hasReachedAngle(); return;
    }
  }
};

TEST_P(TurnMotionBemfGuardTest, ThrowsBeforeChangingAnything) {
  const GuardCase& c = GetParam();
  TurnConfig config = turnBy(1.0);
  config.has_angle_target = c.has_angle_target;
  auto motion = makeMotion(config);
  libvela::drive::bemfDisabledFlag() = true;

  if (c.context == nullptr) {
    EXPECT_NO_THROW(run(*motion, c.operation));
    return;
  }
  try {
    run(*motion, c.operation);
    FAIL() << "no exception";
  } catch (const std::logic_error& error) {
    EXPECT_EQ(std::string(error.what()), std::string(c.context) + kBemfSuffix);
  }
  EXPECT_TRUE(log.calls.empty());
  EXPECT_FALSE(motion->isFinished());
  EXPECT_EQ(motion->getFilteredVelocity(), 0.0);

  // Still not started: with the flag cleared, the first update starts it.
  libvela::drive::bemfDisabledFlag() = false;
  EXPECT_FALSE(motion->hasReachedAngle());
  motion->update(kDt);
  EXPECT_EQ(log.kinds(), concat(concat({CallKind::OdometryGetHeading}, kTurnReads), kDriveUpdate));
}

INSTANTIATE_TEST_SUITE_P(
    Guard, TurnMotionBemfGuardTest,
    ::testing::Values(
        GuardCase{"Start", Operation::Start, true, "TurnMotion with angle target"},
        GuardCase{"StartWithoutTarget", Operation::Start, false, nullptr},
        GuardCase{"LazyStart", Operation::LazyStart, true, "TurnMotion with angle target"},
        GuardCase{"LazyStartWithoutTarget", Operation::LazyStart, false, nullptr},
        GuardCase{"StartWarm", Operation::StartWarm, true, "TurnMotion warm-start with angle target"},
        GuardCase{"StartWarmWithoutTarget", Operation::StartWarm, false, nullptr},
        GuardCase{"HasReachedAngle", Operation::HasReachedAngle, true, "TurnMotion::hasReachedAngle"},
        GuardCase{"HasReachedAngleWithoutTarget", Operation::HasReachedAngle, false, "TurnMotion::hasReachedAngle"}),
    [](const ::testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.name); });

struct BadLimitsCase {
  const char* name;
  AxisConstraints angular;
  const char* message;
};

class TurnMotionBadLimitsTest : public TurnMotionTest, public ::testing::WithParamInterface<BadLimitsCase> {};

TEST_P(TurnMotionBadLimitsTest, ProfileFailureCommandsNothing) {
  const BadLimitsCase& c = GetParam();
  pid_config = {};
  pid_config.angular = c.angular;
  auto motion = makeMotion(turnBy(1.0));
  motion->start();
  drive.setVelocity(ChassisVelocity{9.0, 9.0, 9.0});
  log.clear();
  odometry.heading = 0.1;

  for (int attempt = 1; attempt <= 2; ++attempt) {
    try {
      motion->update(kDt);
      FAIL() << "no exception";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }

  // The odometry, the angle and the filter moved on; the drive saw nothing.
  EXPECT_EQ(log.kinds(), concat(kTurnReads, kTurnReads));
  EXPECT_NEAR(motion->getFilteredVelocity(), 0.7 * 0.3 * 0.1 / kDt, kTight);
  EXPECT_FALSE(motion->hasReachedAngle());
  pid_config.angle_tolerance_rad = 0.95;
  EXPECT_TRUE(motion->hasReachedAngle());  // 0.1 of the 1.0 rad counted, once
  expectVelocity(drive.target_velocity, 9.0, 9.0, 9.0);
  EXPECT_TRUE(kinematics.commands.empty());
  EXPECT_FALSE(motion->isFinished());
}

INSTANTIATE_TEST_SUITE_P(
    Limits, TurnMotionBadLimitsTest,
    ::testing::Values(BadLimitsCase{"DefaultTuningRecord", {}, "TrapezoidalProfile: max_velocity must be positive"},
                      BadLimitsCase{"ZeroAcceleration", {1.0, 0.0, 0.0},
                                    "TrapezoidalProfile: max_acceleration must be positive"},
                      BadLimitsCase{"NegativeDeceleration", {1.0, 1.0, -0.5},
                                    "TrapezoidalProfile: max_deceleration must be >= 0"}),
    [](const ::testing::TestParamInfo<BadLimitsCase>& info) { return std::string(info.param.name); });

struct NonFiniteTargetCase {
  const char* name;
  double target_angle_rad;
  const char* message;
};

class TurnMotionNonFiniteTargetTest : public TurnMotionTest,
                                      public ::testing::WithParamInterface<NonFiniteTargetCase> {};

// A target that can never be reached would leave the robot turning for
// ever: every start refuses it before it changes anything.
TEST_P(TurnMotionNonFiniteTargetTest, EveryStartRefusesItAndLeavesTheMotionAsItWas) {
  const NonFiniteTargetCase& c = GetParam();
  auto motion = makeMotion(turnBy(c.target_angle_rad));
  fakes::expectEveryStartRefuses(*motion, c.message);
  EXPECT_TRUE(log.calls.empty());
  EXPECT_FALSE(motion->isFinished());
  EXPECT_EQ(motion->getFilteredVelocity(), 0.0);
  EXPECT_FALSE(motion->hasReachedAngle());  // still not started
}

INSTANTIATE_TEST_SUITE_P(
    Targets, TurnMotionNonFiniteTargetTest,
    ::testing::Values(NonFiniteTargetCase{"NaN", kNaN, "TurnMotion: target_angle_rad must be finite (got nan)"},
                      NonFiniteTargetCase{"Infinite", kInf, "TurnMotion: target_angle_rad must be finite (got inf)"},
                      NonFiniteTargetCase{"NegativeInfinite", -kInf,
                                          "TurnMotion: target_angle_rad must be finite (got -inf)"}),
    [](const ::testing::TestParamInfo<NonFiniteTargetCase>& info) { return std::string(info.param.name); });

// A warm start from a NaN rate would jump the profile to its goal and leave
// the filter NaN, so the turn could never finish again.
TEST_F(TurnMotionTest, StartWarmRefusesAnInitialRateThatIsNotFinite) {
  auto motion = makeMotion(turnBy(0.0));
  motion->update(kDt);  // completes at once
  fakes::expectWarmStartRefusesNonFiniteVelocity(*motion, log, "TurnMotion", "initial_angular_velocity");
  EXPECT_TRUE(motion->hasReachedAngle());
}

// One heading that glitches to NaN or infinity on the way, at start or in
// the middle, must neither stay in the angle turned (where the
// static-friction term would turn it into a NaN command for good) nor keep
// the turn from finishing.
TEST_F(TurnMotionTest, HeadingThatGlitchesOnceStillFinishesOnTarget) {
  pid_config.angular = AxisConstraints{2.0, 4.0, 0.0};
  for (const int glitch_cycle : {0, 20}) {
    for (const double glitch : {kNaN, kInf}) {
      TurnConfig config = turnBy(1.5 * kPi);
      config.kS = 0.1;
      auto motion = makeMotion(config);
      closeTheLoop();
      for (int cycle = 0; cycle < glitch_cycle; ++cycle) {
        motion->update(kDt);
      }
      odometry.heading_script = {glitch};
      if (glitch_cycle == 0) {
        // The glitch is the start reading, which the turn would count from:
        // refused, and the next update starts afresh.
        EXPECT_THROW(motion->update(kDt), std::invalid_argument);
      }

      runToCompletion(*motion);

      ASSERT_TRUE(motion->isFinished()) << glitch_cycle << " " << glitch;
      EXPECT_LE(std::abs(plant_heading_rad - 1.5 * kPi), pid_config.angle_tolerance_rad)
          << glitch_cycle << " " << glitch;
      for (const ChassisVelocity& command : kinematics.commands) {
        ASSERT_TRUE(std::isfinite(command.wz_radps)) << glitch_cycle << " " << glitch;
      }
      kinematics.commands.clear();
    }
  }
}

// A dt that is not finite and positive is skipped without a trace: no
// drive or odometry call, no log line, no allocation, no time.
TEST_F(TurnMotionTest, UnusableDtIsSkippedSilently) {
  fakes::ScopedLogCapture capture;
  auto motion = makeMotion(turnBy(1.0));
  motion->start();
  odometry.heading = 0.01;
  motion->update(kDt);
  const double filtered_radps = motion->getFilteredVelocity();
  log.clear();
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
  EXPECT_EQ(motion->getFilteredVelocity(), filtered_radps);
  EXPECT_FALSE(motion->isFinished());

  // The next good cycle behaves as if the skipped ones never happened.
  motion->update(kDt);
  EXPECT_NEAR(motion->getFilteredVelocity(), 0.7 * filtered_radps, kTight);
}

// No cycle of a turn allocates: running, completing and the finished hold.
TEST_F(TurnMotionTest, UpdateAllocatesNothing) {
  log.calls.reserve(1 << 16);
  kinematics.commands.reserve(1 << 12);
  pid_config.angular = AxisConstraints{2.0, 4.0, 0.0};
  TurnConfig config = turnBy(1.5 * kPi);
  config.kS = 0.05;
  auto motion = makeMotion(config);
  closeTheLoop();
  motion->start();

  fakes::AllocationCounter counter;
  for (int cycle = 0; cycle < 600; ++cycle) {
    motion->update(kDt);
  }
  const std::size_t allocations = counter.allocations();

  EXPECT_TRUE(motion->isFinished());
  EXPECT_EQ(allocations, 0u);
}

}  // namespace
