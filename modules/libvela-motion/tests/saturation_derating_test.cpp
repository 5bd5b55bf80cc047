/*
 * Checks SaturationDerating, whose step takes a saturation flag, the heading error and the tuning
 * and moves speed_scale, heading_scale and recovery_count. A saturated cycle with a large enough
 * heading error cuts the speed scale by 0.9 per cycle to its floor 0.2, then the heading scale by
 * 0.85 per cycle to 0.25, and clears the count. A calm cycle with a small error counts up, and
 * once past the hold each scale climbs by its own rate until neither is below the recovery
 * threshold. All rates, floors and bounds come from the default tuning except where a test sets
 * its own.
 */
#include "saturation_derating.hpp"

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "allocation_counter.hpp"
#include "unified_motion_pid_config.hpp"

namespace libvela::motion {
namespace {

// The default tuning passed to every step unless a test builds its own.
const UnifiedMotionPidConfig kDefaults{};

// Heading errors just outside the derating and inside the recovery bounds.
constexpr double kDeratingError = 0.02;
constexpr double kCalmError = 0.001;

// Runs the default derating from rest until both scales sit at their floors.
SaturationDerating fullyDerated() {
  // 25 steps: the speed scale reaches its floor on step 16 and the heading scale reaches its floor
  // on step 25.
  SaturationDerating derating;
  for (int cycle = 1; cycle <= 25; ++cycle) {
    derating.step(true, kDeratingError, kDefaults);
  }
  return derating;
}

TEST(SaturationDeratingTest, ResetRestoresFullScalesAndClearsTheCount) {
  // Aggregate order is speed_scale, heading_scale, recovery_count.
  SaturationDerating derating{0.3, 0.4, 7};
  derating.reset();
  EXPECT_EQ(derating.speed_scale, 1.0);
  EXPECT_EQ(derating.heading_scale, 1.0);
  EXPECT_EQ(derating.recovery_count, 0);
}

// The scales expected right after the given cycle.
struct Landmark {
  int cycle;
  double speed_scale;
  double heading_scale;
};

// Steps last_cycle times with fixed inputs and checks each landmark as its cycle passes; landmarks
// must be in ascending cycle order, otherwise the iterator stalls and the final assertion fails.
void walkLandmarks(SaturationDerating& derating, bool saturated, double heading_error,
                   std::initializer_list<Landmark> landmarks, int last_cycle) {
  auto next = landmarks.begin();
  for (int cycle = 1; cycle <= last_cycle; ++cycle) {
    derating.step(saturated, heading_error, kDefaults);
    if (next != landmarks.end() && next->cycle == cycle) {
      EXPECT_NEAR(derating.speed_scale, next->speed_scale, 1e-12) << "cycle " << cycle;
      EXPECT_NEAR(derating.heading_scale, next->heading_scale, 1e-12) << "cycle " << cycle;
      ++next;
    }
  }
  ASSERT_EQ(next, landmarks.end()) << "landmarks out of order";
}

TEST(SaturationDeratingTest, SaturatedCyclesDerateSpeedToItsFloorThenHeading) {
  SaturationDerating derating;
  walkLandmarks(derating, true, kDeratingError,
                {{1, 0.9, 1.0},
                 {2, 0.81, 1.0},
                 {3, 0.729, 1.0},
                 {15, 0.2058911320946491, 1.0},  // 0.9^15, still above the floor
                 {16, 0.2, 1.0},                 // 0.9^16 < 0.2: the floor
                 {17, 0.2, 0.85},
                 {18, 0.2, 0.7225},
                 {24, 0.2, 0.2724905250390624},
                 {25, 0.2, 0.25},
                 {40, 0.2, 0.25}},
                40);
  EXPECT_EQ(derating.speed_scale, 0.2);
  EXPECT_EQ(derating.heading_scale, 0.25);
  // Every saturated, large-error cycle clears the count, so it is still 0 after 40.
  EXPECT_EQ(derating.recovery_count, 0);
}

TEST(SaturationDeratingTest, CalmCyclesRecoverBothScalesUntilNeitherIsBelowTheThreshold) {
  SaturationDerating derating = fullyDerated();
  ASSERT_EQ(derating.speed_scale, 0.2);
  ASSERT_EQ(derating.heading_scale, 0.25);

  // From the fifth calm cycle the speed gains 0.03 and the heading 0.05 per cycle: heading 0.25 +
  // 15 * 0.05 reaches 1.0 on cycle 19, speed 0.2 + 25 * 0.03 reaches 0.95 on cycle 29 and stops
  // there.
  walkLandmarks(derating, false, kCalmError,
                {{1, 0.2, 0.25},
                 {4, 0.2, 0.25},  // cycles 1 to 4 only count
                 {5, 0.23, 0.30},
                 {6, 0.26, 0.35},
                 {18, 0.62, 0.95},
                 {19, 0.65, 1.0},
                 {28, 0.92, 1.0},
                 {29, 0.95, 1.0},
                 {60, 0.95, 1.0}},
                60);
  EXPECT_GE(derating.speed_scale, kDefaults.saturation_recovery_threshold);  // rests at 0.95, not below
  EXPECT_LT(derating.speed_scale, 0.95 + 1e-9);
  EXPECT_EQ(derating.heading_scale, 1.0);
  EXPECT_EQ(derating.recovery_count, 60);  // counting goes on; only the steps stop
}

// Cycles that leave both scales alone; a calm cycle may still count.
struct NoChangeCase {
  // Used as the generated test name.
  const char* name;
  SaturationDerating initial;
  bool saturated;
  double heading_error;
  // The count expected after the step; the scales must stay at the initial values.
  std::int32_t recovery_count;
};

class SaturationDeratingNoChangeTest : public ::testing::TestWithParam<NoChangeCase> {};

TEST_P(SaturationDeratingNoChangeTest, LeavesScalesAlone) {
  const NoChangeCase& c = GetParam();
  SaturationDerating derating = c.initial;
  derating.step(c.saturated, c.heading_error, kDefaults);
  EXPECT_EQ(derating.speed_scale, c.initial.speed_scale);
  EXPECT_EQ(derating.heading_scale, c.initial.heading_scale);
  EXPECT_EQ(derating.recovery_count, c.recovery_count);
}

// Both scales below the recovery threshold and three calm cycles already counted.
constexpr SaturationDerating kHalfway{0.5, 0.6, 3};

// The cases place the bounds: a saturated error of ±0.01 or less derates nothing, a calm error of
// magnitude 0.005 or more does not count, and a count reaching 4 is still inside the hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaturationDeratingNoChangeTest,
    ::testing::Values(NoChangeCase{"SaturatedSmallHeadingErrorKeepsCount", kHalfway, true, 0.005, 3},
                      NoChangeCase{"SaturatedAtDeratingBound", kHalfway, true, 0.01, 3},
                      NoChangeCase{"SaturatedAtNegativeDeratingBound", kHalfway, true, -0.01, 3},
                      NoChangeCase{"CalmAtRecoveryBoundDoesNotCount", kHalfway, false, 0.005, 3},
                      NoChangeCase{"CalmLargeNegativeErrorDoesNotCount", kHalfway, false, -0.02, 3},
                      NoChangeCase{"CalmSmallNegativeErrorCountsBeforeHold", kHalfway, false, -0.001, 4},
                      NoChangeCase{"CalmWithBothScalesAtThresholdOnlyCounts", {0.96, 0.97, 10}, false, 0.0, 11},
                      NoChangeCase{"SaturatedAtBothFloors", {0.2, 0.25, 0}, true, 0.5, 0}),
    [](const ::testing::TestParamInfo<NoChangeCase>& info) { return std::string(info.param.name); });

// The heading error is compared by magnitude, so ±0.02 both derate; the heading scale stays
// because the speed scale is not yet at its floor.
TEST(SaturationDeratingTest, SaturatedCycleWithLargeErrorOfEitherSignDeratesAndRestartsTheHold) {
  for (const double heading_error : {kDeratingError, -kDeratingError}) {
    SaturationDerating derating{0.5, 0.6, 7};
    derating.step(true, heading_error, kDefaults);
    EXPECT_DOUBLE_EQ(derating.speed_scale, 0.45);
    EXPECT_EQ(derating.heading_scale, 0.6);
    EXPECT_EQ(derating.recovery_count, 0);
  }
}

TEST(SaturationDeratingTest, RecoveryStepsWhileEitherScaleIsBelowTheThreshold) {
  // Only the heading scale is below the threshold, yet both scales step: speed 0.97 + 0.03 is
  // capped at 1.
  SaturationDerating derating{0.97, 0.9, 5};
  derating.step(false, 0.0, kDefaults);
  EXPECT_EQ(derating.speed_scale, 1.0);  // capped at 1
  EXPECT_DOUBLE_EQ(derating.heading_scale, 0.95);
}

// Hold of 1 and rates 0.1 and 0.2: the first calm cycle already recovers, 0.5 to 0.6 and 0.6 to
// 0.8.
TEST(SaturationDeratingTest, SettingsAreReadAtEveryStep) {
  UnifiedMotionPidConfig tuning;
  tuning.saturation_hold_cycles = 1;
  tuning.saturation_recovery_rate = 0.1;
  tuning.heading_recovery_rate = 0.2;
  SaturationDerating derating{0.5, 0.6, 0};
  derating.step(false, 0.0, tuning);
  EXPECT_DOUBLE_EQ(derating.speed_scale, 0.6);
  EXPECT_DOUBLE_EQ(derating.heading_scale, 0.8);
}

TEST(SaturationDeratingTest, RecoveryCountSaturatesAtTheLargestInt) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  // One below the largest int32, so the next calm cycle reaches it and the one after must not
  // wrap.
  SaturationDerating derating{0.5, 0.5, kMax - 1};
  derating.step(false, 0.0, kDefaults);
  EXPECT_EQ(derating.recovery_count, kMax);
  derating.step(false, 0.0, kDefaults);
  EXPECT_EQ(derating.recovery_count, kMax);
  // Still past any hold, so recovery keeps stepping.
  EXPECT_DOUBLE_EQ(derating.speed_scale, 0.56);
  EXPECT_DOUBLE_EQ(derating.heading_scale, 0.6);
}

TEST(SaturationDeratingAllocationTest, StepAllocatesNothing) {
  SaturationDerating derating;
  const libvela::testing::AllocationCounter counter;
  for (int cycle = 0; cycle < 100; ++cycle) {
    // 50 saturated, large-error cycles, then 50 calm ones, so derating and recovery both run
    // inside the counted span.
    derating.step(cycle < 50, cycle < 50 ? kDeratingError : kCalmError, kDefaults);
  }
  const std::size_t allocations = counter.allocations();
  EXPECT_EQ(allocations, 0u);
  // Above the floor shows the calm half really recovered.
  EXPECT_GT(derating.speed_scale, 0.2);
}

}  // namespace
}  // namespace libvela::motion
