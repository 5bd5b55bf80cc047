// The small mechanisms every motion shares: BEMF guard, completion step,
// speed-scale clamp, angle wraps, velocity filter and telemetry trim.

#include <cmath>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "angle_wrap.hpp"
#include "bemf_guard.hpp"
#include "drive.hpp"
#include "drive_switches.hpp"
#include "fake_platform.hpp"
#include "motion_completion.hpp"
#include "speed_scale.hpp"
#include "telemetry_trim.hpp"
#include "velocity_filter.hpp"

namespace libvela::motion {
namespace {

using testing::CallKind;

// The caller's context string comes first and this fixed text follows it, so the test compares the
// whole of `what()` against prefix plus suffix, not just a substring.
constexpr const char* kBemfSuffix =
    ": BEMF is disabled (speed mode active). Distance/angle-based termination is unavailable. Provide an explicit "
    "until-condition instead.";

// One row per call of `requireBemf`: the flag and context passed in, and the exact prefix
// expected. `expected_prefix` is null for rows where the call must return normally.
struct BemfCase {
  const char* name;
  bool disabled;
  const char* context;
  const char* expected_prefix;  // null: no throw
};

class RequireBemfTest : public ::testing::TestWithParam<BemfCase> {};

// `catch` would also accept any class derived from `std::logic_error`, so the `typeid` check pins
// the thrown type to exactly `std::logic_error`. A null context must still yield a message, with
// `"<unknown>"` as its prefix.
TEST_P(RequireBemfTest, ThrowsLogicErrorNamingTheCallerOnlyWhileDisabled) {
  const BemfCase& c = GetParam();
  if (c.expected_prefix == nullptr) {
    EXPECT_NO_THROW(requireBemf(c.disabled, c.context));
    return;
  }
  try {
    requireBemf(c.disabled, c.context);
    // Reached only if `requireBemf` returned while a throw was expected. `FAIL()` also returns
    // from the test body.
    FAIL() << "no exception";
  } catch (const std::logic_error& error) {
    EXPECT_EQ(typeid(error), typeid(std::logic_error));
    EXPECT_EQ(std::string(error.what()), std::string(c.expected_prefix) + kBemfSuffix);
  }
}

// The name generator uses each row's `name`, so every case is reported under its own readable
// name.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequireBemfTest,
    ::testing::Values(BemfCase{"EnabledReturns", false, "LinearMotion with distance target", nullptr},
                      BemfCase{"EnabledNullContextReturns", false, nullptr, nullptr},
                      BemfCase{"DisabledNamesContext", true, "LinearMotion with distance target",
                               "LinearMotion with distance target"},
                      BemfCase{"DisabledOtherContext", true, "TurnMotion::hasReachedAngle",
                               "TurnMotion::hasReachedAngle"},
                      BemfCase{"DisabledNullContextIsUnknown", true, nullptr, "<unknown>"}),
    [](const ::testing::TestParamInfo<BemfCase>& info) { return std::string(info.param.name); });

// `bemfDisabledFlag()` hands out a reference to one process-wide bool. Setting it through `flag`
// and reading it again through a fresh call shows both refer to the same object. The test sets it
// back to false because later tests in the same process rely on it being false at start.
TEST(RequireBemfTest, ReadsTheProcessWideFlagThroughItsReference) {
  bool& flag = drive::bemfDisabledFlag();
  ASSERT_FALSE(flag);  // false at load
  EXPECT_NO_THROW(requireBemf(flag, "LinearMotion::hasReachedDistance"));
  flag = true;
  EXPECT_THROW(requireBemf(drive::bemfDisabledFlag(), "LinearMotion::hasReachedDistance"), std::logic_error);
  flag = false;
}

// `hard_stops` is the expected outcome for this pairing of `policy` and `suppress_hard_stop`.
struct CompleteCase {
  const char* name;
  HardStopPolicy policy;
  bool suppress_hard_stop;
  bool hard_stops;
};

class CompleteTest : public ::testing::TestWithParam<CompleteCase> {};

// `complete` must mark the motion finished, optionally hard-stop, then zero the target and run
// exactly one drive update with the given step.
TEST_P(CompleteTest, FinishesHardStopsByPolicyThenDrivesZeroOnce) {
  const CompleteCase& c = GetParam();
  testing::CallLog log;
  testing::FakeKinematics kinematics(&log);
  testing::FakeImu imu(&log);
  // The integral term shows whether the loops were reset before the update.
  const drive::VelocityPid loop{.ki = 1.0, .kV = 1.0, .integral = 2.0};
  drive::Drive drive(kinematics, imu, loop, loop, loop);
  drive.setVelocity({0.5, 0.25, 0.1});
  bool finished = false;

  complete(finished, drive, c.policy, c.suppress_hard_stop, 0.02);

  EXPECT_TRUE(finished);
  // The update reads the gyro, estimates velocity, then applies the command, in that order. When a
  // hard stop is expected it comes before all three.
  std::vector<CallKind> expected_calls = {CallKind::ImuReadGyro, CallKind::KinematicsEstimateVelocity,
                                          CallKind::KinematicsApplyCommand};
  if (c.hard_stops) {
    expected_calls.insert(expected_calls.begin(), CallKind::KinematicsHardStop);
  }
  EXPECT_EQ(log.kinds(), expected_calls);
  EXPECT_EQ(drive.target_velocity.vx_mps, 0.0);
  EXPECT_EQ(drive.target_velocity.vy_mps, 0.0);
  EXPECT_EQ(drive.target_velocity.wz_radps, 0.0);
  ASSERT_EQ(kinematics.commands.size(), 1u);
  const double leftover_integral = c.hard_stops ? 0.0 : 2.0;
  EXPECT_EQ(kinematics.last_command.vx_mps, leftover_integral);
  EXPECT_EQ(kinematics.last_command.vy_mps, leftover_integral);
  EXPECT_EQ(kinematics.last_command.wz_radps, leftover_integral);
  // The last logged call is the apply-command call. Its fourth recorded argument must be the 0.02
  // step passed to `complete`.
  EXPECT_EQ(log.calls.back().args[3], 0.02);
}

// `Always` hard-stops even when suppressed, `Never` never does, and `UnlessSuppressed` hard-stops
// only when not suppressed.
INSTANTIATE_TEST_SUITE_P(
    Policies, CompleteTest,
    ::testing::Values(CompleteCase{"UnlessSuppressedNotSuppressed", HardStopPolicy::UnlessSuppressed, false, true},
                      CompleteCase{"UnlessSuppressedSuppressed", HardStopPolicy::UnlessSuppressed, true, false},
                      CompleteCase{"AlwaysNotSuppressed", HardStopPolicy::Always, false, true},
                      CompleteCase{"AlwaysIgnoresSuppress", HardStopPolicy::Always, true, true},
                      CompleteCase{"NeverNotSuppressed", HardStopPolicy::Never, false, false},
                      CompleteCase{"NeverSuppressed", HardStopPolicy::Never, true, false}),
    [](const ::testing::TestParamInfo<CompleteCase>& info) { return std::string(info.param.name); });

struct ScaleCase {
  double configured;
  double clamped;
};

// Lets gtest print a failing case as its configured scale instead of raw bytes.
void PrintTo(const ScaleCase& c, std::ostream* out) { *out << "scale " << c.configured; }

class SpeedScaleClampTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(SpeedScaleClampTest, ClampsIntoOneHundredthToOne) {
  EXPECT_EQ(clampSpeedScale(GetParam().configured), GetParam().clamped);
}

// Anything below 0.01, including 0 and negative values, becomes 0.01. Anything above 1 becomes
// 1.0. Values from 0.01 to 1 are kept as given.
INSTANTIATE_TEST_SUITE_P(Scales, SpeedScaleClampTest,
                         ::testing::Values(ScaleCase{0.0, 0.01}, ScaleCase{-1.0, 0.01}, ScaleCase{0.005, 0.01},
                                           ScaleCase{0.01, 0.01}, ScaleCase{0.5, 0.5}, ScaleCase{1.0, 1.0},
                                           ScaleCase{1.5, 1.0}));

// The function pointer lets one table check both wrap functions.
struct WrapCase {
  const char* name;
  double (*wrap)(double);
  double angle;
  double expected;
};

class AngleWrapTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(AngleWrapTest, WrapsIntoMinusPiToPi) {
  EXPECT_NEAR(GetParam().wrap(GetParam().angle), GetParam().expected, 1e-12);
}

// The two wraps differ only at the boundary. `wrapRemainder` keeps both pi and -pi as given, while
// `wrapModulus` sends pi to -pi, so its range is half-open. Whole turns are removed either way:
// 2·2π + 0.25 gives 0.25.
INSTANTIATE_TEST_SUITE_P(
    Wraps, AngleWrapTest,
    ::testing::Values(WrapCase{"RemainderThreeHalvesPi", wrapRemainder, 1.5 * kPi, -0.5 * kPi},
                      WrapCase{"RemainderMinusThreeHalvesPi", wrapRemainder, -1.5 * kPi, 0.5 * kPi},
                      WrapCase{"RemainderPiStaysPi", wrapRemainder, kPi, kPi},
                      WrapCase{"RemainderMinusPiStaysMinusPi", wrapRemainder, -kPi, -kPi},
                      WrapCase{"RemainderInRangeUnchanged", wrapRemainder, 0.5, 0.5},
                      WrapCase{"RemainderFullTurns", wrapRemainder, 2 * kTwoPi + 0.25, 0.25},
                      WrapCase{"ModulusPiIsMinusPi", wrapModulus, kPi, -kPi},
                      WrapCase{"ModulusMinusPiStays", wrapModulus, -kPi, -kPi},
                      WrapCase{"ModulusThreeHalvesPi", wrapModulus, 1.5 * kPi, -0.5 * kPi},
                      WrapCase{"ModulusNegativeInRangeUnchanged", wrapModulus, -0.5, -0.5},
                      WrapCase{"ModulusNegativeFullTurns", wrapModulus, -2 * kTwoPi + 0.25, 0.25}),
    [](const ::testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.name); });

// The filter computes 0.7·old + 0.3·(delta/dt). With old 0 and delta/dt = 0.02/0.01 = 2, it gives
// 0.6. With old 1 and delta/dt = -0.01/0.02 = -0.5, it gives 0.7 − 0.15.
TEST(VelocityFilterTest, BlendsSevenTenthsOfTheOldWithThreeTenthsOfTheNewRate) {
  EXPECT_DOUBLE_EQ(filterVelocity(0.0, 0.02, 0.01), 0.6);
  EXPECT_DOUBLE_EQ(filterVelocity(1.0, -0.01, 0.02), 0.7 - 0.15);
  double filtered = 0.0;
  // At a constant rate of 0.5, the gap to 0.5 shrinks by 0.7 each cycle. After 100 cycles it is
  // 0.5·0.7^100, about 1.6e-16, well inside 1e-12.
  for (int cycle = 0; cycle < 100; ++cycle) {
    filtered = filterVelocity(filtered, 0.005, 0.01);
  }
  EXPECT_NEAR(filtered, 0.5, 1e-12);  // settles on the constant rate
}

// A reading that glitched to NaN or infinity gives no rate; the estimate
// goes on from where it was, as if that cycle had not moved it.
TEST(VelocityFilterTest, ChangeWithoutAFiniteRateLeavesTheEstimate) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // 1e300 is finite, but 1e300 / 1e-10 overflows to infinity, so a finite change over a tiny step
  // is refused just like NaN or ±inf.
  for (const double delta : {std::numeric_limits<double>::quiet_NaN(), kInf, -kInf, 1e300}) {
    EXPECT_EQ(filterVelocity(0.25, delta, 1e-10), 0.25) << delta;
  }
  // A finite rate still blends as usual: 0.01 / 0.02 = 0.5, weighted by 0.3.
  EXPECT_EQ(filterVelocity(0.25, 0.01, 0.02), 0.7 * 0.25 + 0.3 * 0.5);
}

// A robot standing still lets the estimate decay by 0.7 per cycle; it must
// reach 0, never resting on a subnormal value.
TEST(VelocityFilterTest, DecayAtRestFlushesToZeroInsteadOfTurningSubnormal) {
  double filtered = 1.0;
  int cycles = 0;
  // The 5000-cycle cap makes a filter that never reaches zero fail on the checks below instead of
  // looping forever.
  while (filtered != 0.0 && cycles < 5000) {
    filtered = filterVelocity(filtered, 0.0, 0.02);
    ++cycles;
    // Checked after every step, because a subnormal value in any single cycle counts as failure.
    ASSERT_NE(std::fpclassify(filtered), FP_SUBNORMAL) << "cycle " << cycles;
  }
  EXPECT_EQ(filtered, 0.0);
  EXPECT_LT(cycles, 2100);  // 0.7^n passes below the smallest normal double near n = 1986
}

// `trimTelemetry` runs before each push. Records 1..3000 fill the vector to 3000. At cycle 3001
// the trim sees 3000 entries and keeps the newest 1500 (1501..3000), and the push then makes 1501.
TEST(TelemetryTrimTest, KeepsTheNewestHalfOnceFull) {
  std::vector<int> telemetry;  // each record is its cycle number
  for (int cycle = 1; cycle <= 4501; ++cycle) {
    trimTelemetry(telemetry);
    telemetry.push_back(cycle);
    // The size never exceeds 3000, since the trim runs whenever 3000 are held before a push.
    ASSERT_LE(telemetry.size(), 3000u);
    if (cycle == 3000) {
      EXPECT_EQ(telemetry.size(), 3000u);
      EXPECT_EQ(telemetry.front(), 1);
    }
    if (cycle == 3001) {
      ASSERT_EQ(telemetry.size(), 1501u);
      EXPECT_EQ(telemetry.front(), 1501);
      EXPECT_EQ(telemetry.back(), 3001);
      for (std::size_t i = 0; i < telemetry.size(); ++i) {
        ASSERT_EQ(telemetry[i], 1501 + static_cast<int>(i));
      }
    }
  }
  // The next trim comes 1500 cycles later.
  EXPECT_EQ(telemetry.size(), 1501u);
  // At cycle 4501 the vector holds 1501..4500, i.e. 3000 entries, so the trim keeps 3001..4500 and
  // the push of 4501 gives 1501 entries starting at 3001.
  EXPECT_EQ(telemetry.front(), 3001);
}

// The trim does not need the vector to grow one record at a time. 3200 records (0..3199) come down
// to the newest 1500, which are 1700..3199.
TEST(TelemetryTrimTest, TrimsAnyOversizedArrayToTheNewest1500) {
  std::vector<int> telemetry;
  for (int i = 0; i < 3200; ++i) {
    telemetry.push_back(i);
  }
  trimTelemetry(telemetry);
  ASSERT_EQ(telemetry.size(), 1500u);
  EXPECT_EQ(telemetry.front(), 1700);
  EXPECT_EQ(telemetry.back(), 3199);
}

}  // namespace
}  // namespace libvela::motion
