// The last check before the drive: a finite command passes bit for bit; a
// command with a NaN or infinite component reaches the drive as a stop, in
// every motion, and the motion's record shows the stop.

#include "command_guard.hpp"

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "arc_motion.hpp"
#include "diagonal_motion.hpp"
#include "directional_line_follow_motion.hpp"
#include "fake_platform.hpp"
#include "linear_motion.hpp"
#include "motion_test_support.hpp"
#include "spline_motion.hpp"
#include "turn_motion.hpp"

namespace libvela::motion {
namespace {

using drive::ChassisVelocity;
using testing::CallKind;
using testing::kDt;
using testing::kInf;
using testing::kNaN;

class CommandGuardTest : public ::testing::Test, protected testing::FakeRobot {
 protected:
  CommandGuard guard{"LinearMotion", nullptr};
};

TEST_F(CommandGuardTest, FiniteCommandIsHandedOnBitForBit) {
  const ChassisVelocity command{0.1234567890123, -1e-300, 3.0};
  kinematics.saturated = true;

  const DriveStep step = guard.handToDrive(drive, command, kDt);

  EXPECT_EQ(drive.target_velocity.vx_mps, command.vx_mps);
  EXPECT_EQ(drive.target_velocity.vy_mps, command.vy_mps);
  EXPECT_EQ(drive.target_velocity.wz_radps, command.wz_radps);
  EXPECT_EQ(step.command.vx_mps, command.vx_mps);
  EXPECT_EQ(step.command.vy_mps, command.vy_mps);
  EXPECT_EQ(step.command.wz_radps, command.wz_radps);
  EXPECT_EQ(log.kinds(), testing::kDriveUpdate);
  EXPECT_TRUE(step.result.saturated);
}

class NonFiniteCommandTest : public CommandGuardTest, public ::testing::WithParamInterface<ChassisVelocity> {};

TEST_P(NonFiniteCommandTest, ReachesTheDriveAsAStopAndTheDriveStillRuns) {
  kinematics.saturated = true;

  const DriveStep step = guard.handToDrive(drive, GetParam(), kDt);

  testing::expectVelocity(drive.target_velocity, 0.0, 0.0, 0.0);
  EXPECT_EQ(step.command.vx_mps, 0.0);
  EXPECT_EQ(step.command.vy_mps, 0.0);
  EXPECT_EQ(step.command.wz_radps, 0.0);
  // The drive's loops see a stop: their state stays finite.
  EXPECT_EQ(log.kinds(), testing::kDriveUpdate);
  ASSERT_EQ(kinematics.commands.size(), 1u);
  testing::expectVelocity(kinematics.commands[0], 0.0, 0.0, 0.0);
  EXPECT_TRUE(step.result.saturated);
}

INSTANTIATE_TEST_SUITE_P(Components, NonFiniteCommandTest,
                         ::testing::Values(ChassisVelocity{kNaN, 0.0, 0.0}, ChassisVelocity{0.0, kInf, 0.0},
                                           ChassisVelocity{0.0, 0.0, -kInf}, ChassisVelocity{kNaN, kNaN, kNaN}));

/// A motion that runs with finite commands until `spoil` turns a number it
/// reads live into a non-finite command (or, with no good cycles, one built
/// on a combination of infinities that are each taken).
struct SpoiltRun {
  std::string name;
  /// Applied to the tuning record before the motion is built.
  std::function<void(UnifiedMotionPidConfig&)> prepare;
  std::function<std::unique_ptr<Motion>(const MotionContext&)> make;
  int good_cycles;
  std::function<void(UnifiedMotionPidConfig&)> spoil;
  /// Cycles after the spoil that still command: the derating takes the
  /// spoilt factor in at the end of a cycle.
  int delay_cycles;
  /// The motion's records, as the commands they show; empty for the turn.
  std::function<std::vector<ChassisVelocity>(const Motion&)> recorded;
};

void PrintTo(const SpoiltRun& run, std::ostream* os) { *os << run.name; }

template <typename Motion>
std::vector<ChassisVelocity> recordedCommands(const libvela::motion::Motion& motion) {
  std::vector<ChassisVelocity> out;
  for (const auto& record : dynamic_cast<const Motion&>(motion).getTelemetry()) {
    out.push_back(ChassisVelocity{record.cmd_vx_mps, record.cmd_vy_mps, record.cmd_wz_radps});
  }
  return out;
}

void nothing(UnifiedMotionPidConfig&) {}
void deratingFactorNaN(UnifiedMotionPidConfig& tuning) { tuning.saturation_derating_factor = kNaN; }

class SpoiltRunTest : public ::testing::TestWithParam<SpoiltRun>, protected testing::FakeRobot {
 protected:
  SpoiltRunTest() {
    tuning.linear = AxisConstraints{0.5, 1.0, 0.0};
    tuning.angular = AxisConstraints{2.0, 4.0, 0.0};
  }

  UnifiedMotionPidConfig tuning;
};

TEST_P(SpoiltRunTest, StopsInPlaceOfEveryNonFiniteCommandAndRecordsTheStop) {
  const SpoiltRun& run = GetParam();
  run.prepare(tuning);
  std::unique_ptr<Motion> motion = run.make(MotionContext{drive, odometry, tuning});
  motion->start();
  // From here the base stands off its heading and saturates: the derating acts.
  odometry.heading = 0.2;
  odometry.absolute_heading = 0.2;
  kinematics.saturated = true;
  for (int cycle = 0; cycle < run.good_cycles; ++cycle) {
    motion->update(kDt);
    ASSERT_TRUE(isFiniteCommand(drive.target_velocity)) << cycle;
    EXPECT_NE(drive.target_velocity.wz_radps, 0.0) << cycle;
  }

  run.spoil(tuning);
  constexpr int kSpoiltCycles = 5;
  for (int cycle = 0; cycle < kSpoiltCycles; ++cycle) {
    motion->update(kDt);
    ASSERT_FALSE(motion->isFinished());
    if (cycle >= run.delay_cycles) {
      testing::expectVelocity(drive.target_velocity, 0.0, 0.0, 0.0);
    }
  }

  ASSERT_EQ(kinematics.commands.size(), static_cast<std::size_t>(run.good_cycles + kSpoiltCycles));
  for (const ChassisVelocity& command : kinematics.commands) {
    ASSERT_TRUE(isFiniteCommand(command));
  }
  const std::vector<ChassisVelocity> records = run.recorded(*motion);
  if (!records.empty()) {
    ASSERT_EQ(records.size(), kinematics.commands.size());
    for (std::size_t i = static_cast<std::size_t>(run.good_cycles + run.delay_cycles); i < records.size(); ++i) {
      testing::expectVelocity(records[i], 0.0, 0.0, 0.0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Motions, SpoiltRunTest,
    ::testing::Values(
        SpoiltRun{"Linear", nothing,
                  [](const MotionContext& c) {
                    LinearMotionConfig config;
                    config.distance_m = 1.0;
                    return std::make_unique<LinearMotion>(c, config);
                  },
                  5, deratingFactorNaN, 1, recordedCommands<LinearMotion>},
        SpoiltRun{"Diagonal", nothing,
                  [](const MotionContext& c) {
                    DiagonalMotionConfig config;
                    config.angle_rad = 0.5;
                    config.distance_m = 1.0;
                    return std::make_unique<DiagonalMotion>(c, config);
                  },
                  5, deratingFactorNaN, 1, recordedCommands<DiagonalMotion>},
        SpoiltRun{"Spline", nothing,
                  [](const MotionContext& c) {
                    SplineMotionConfig config;
                    config.waypoints_m = {{1.0, 0.0}, {1.5, 0.5}};
                    return std::make_unique<SplineMotion>(c, config);
                  },
                  5, deratingFactorNaN, 1, recordedCommands<SplineMotion>},
        // The static-friction term divides by the tolerance, read live.
        SpoiltRun{"Turn", nothing,
                  [](const MotionContext& c) {
                    TurnConfig config;
                    config.target_angle_rad = 1.5;
                    config.kS = 0.1;
                    return std::make_unique<TurnMotion>(c, config);
                  },
                  5, [](UnifiedMotionPidConfig& tuning) { tuning.angle_tolerance_rad = kNaN; }, 0,
                  [](const Motion&) { return std::vector<ChassisVelocity>{}; }},
        // Finite, but their product overflows: the sideways speed is +inf.
        SpoiltRun{"LineFollow", [](UnifiedMotionPidConfig& tuning) { tuning.lateral.max_velocity = 1e308; },
                  [](const MotionContext& c) {
                    DirectionalLineFollowMotionConfig config;
                    config.strafe_speed = 2.0;
                    return std::make_unique<DirectionalLineFollowMotion>(c, config);
                  },
                  0, nothing, 0, recordedCommands<DirectionalLineFollowMotion>}),
    [](const ::testing::TestParamInfo<SpoiltRun>& info) { return info.param.name; });

// An infinite kp is taken for a profiled loop, whose correction the speed
// limit clamps, but on a tracking error of exactly 0 it gives inf × 0: that
// cycle is a stop. Here the arc holds its start (a target of 0 that a
// negative tolerance never lets it complete), so every cycle is one.
TEST_F(SpoiltRunTest, InfiniteGainOnAZeroErrorStopsTheCycle) {
  tuning.linear = AxisConstraints{0.5, 1.0, 0.0};
  tuning.heading.kp = kInf;
  tuning.angle_tolerance_rad = -1.0;
  ArcMotionConfig config;
  config.radius_m = 0.5;
  ArcMotion arc(MotionContext{drive, odometry, tuning}, config);

  for (int cycle = 0; cycle < 5; ++cycle) {
    arc.update(kDt);
    testing::expectVelocity(drive.target_velocity, 0.0, 0.0, 0.0);
  }

  ASSERT_EQ(arc.getTelemetry().size(), 5u);
  EXPECT_TRUE(std::isnan(arc.getTelemetry().back().pid_raw));
  for (const ChassisVelocity& command : recordedCommands<ArcMotion>(arc)) {
    testing::expectVelocity(command, 0.0, 0.0, 0.0);
  }
}

}  // namespace
}  // namespace libvela::motion
