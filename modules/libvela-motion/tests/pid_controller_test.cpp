/*
 * Checks PidController by feeding error and dt pairs through calculate and reading back both the
 * returned output and the public state it carries between cycles: integral, prev_error,
 * filtered_derivative and first_step. Unusable dt and error values are checked against a twin
 * controller that never sees them, so any trace they leave in the state shows up as a later
 * mismatch. The other tests pin the arithmetic with small hand-worked numbers: the first step and
 * reset, the integral dead band and limit, the clamp on the derivative filter's alpha, output
 * clamping, the factory's selector, and that calculate allocates nothing.
 */
#include "pid_controller.hpp"

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "allocation_counter.hpp"
#include "unified_motion_pid_config.hpp"

namespace libvela::motion {
namespace {

using foundation::PidConfig;

// Used as the integral limit and output bounds so that neither clamp can change a result.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Positional order is kp, ki, kd, integral_limit, integral_deadband, derivative_alpha, output_min,
// output_max, the same order the factory test compares field by field; the defaults give no
// integral or output clamp, a dead band of 0 and an unfiltered derivative.
PidConfig gains(double kp, double ki, double kd, double derivative_alpha = 1.0) {
  return PidConfig{kp, ki, kd, kInf, 0.0, derivative_alpha, -kInf, kInf};
}

// Exact EXPECT_EQ on doubles, so a NaN in any field fails the comparison even against another NaN;
// a leaked non-finite value cannot pass unseen.
void expectSameState(const PidController& actual, const PidController& expected) {
  EXPECT_EQ(actual.integral, expected.integral);
  EXPECT_EQ(actual.prev_error, expected.prev_error);
  EXPECT_EQ(actual.filtered_derivative, expected.filtered_derivative);
  EXPECT_EQ(actual.first_step, expected.first_step);
}

class PidControllerBadDtTest : public ::testing::TestWithParam<double> {};

// Each bad-dt cycle gets a tripled error so that anything it stored would differ from what the
// twin holds; the good cycle that follows must then give the twin's output exactly.
TEST_P(PidControllerBadDtTest, AnswersZeroAndLeavesNoTrace) {
  const PidConfig config = UnifiedMotionPidConfig{}.distance;
  PidController pid(config);
  PidController twin(config);  // never sees the bad cycles
  const std::vector<double> errors = {0.5, -0.25, 0.125, 1.0};
  for (const double error : errors) {
    EXPECT_EQ(pid.calculate(error * 3.0, GetParam()), 0.0);
    expectSameState(pid, twin);
    EXPECT_EQ(pid.calculate(error, 0.02), twin.calculate(error, 0.02));
  }
  expectSameState(pid, twin);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Zero, a negative dt, NaN and both infinities must all be refused the same way.
INSTANTIATE_TEST_SUITE_P(Dts, PidControllerBadDtTest, ::testing::Values(0.0, -0.5, kNaN, kInf, -kInf));

class PidControllerNonFiniteErrorTest : public ::testing::TestWithParam<double> {};

// One glitching reading must not leave NaN in the derivative filter or the
// previous error, where it would spoil every later output.
TEST_P(PidControllerNonFiniteErrorTest, AnswersZeroAndLeavesNoTrace) {
  // Integral limit 1 and dead band -1: every finite error is integrated, so a non-finite error
  // that got through would land in the integral as well as in the derivative path.
  const PidConfig config{0.4, 0.5, 0.1, 1.0, -1.0, 1.0, -10.0, 10.0};
  PidController pid(config);
  PidController twin(config);  // never sees the bad readings
  // The bad reading comes before any good one, while first_step is still set, and must not clear
  // it.
  EXPECT_EQ(pid.calculate(GetParam(), 0.02), 0.0);  // also on the first step
  expectSameState(pid, twin);
  for (const double error : {0.5, -0.25, 0.125, 1.0}) {
    EXPECT_EQ(pid.calculate(GetParam(), 0.02), 0.0);
    expectSameState(pid, twin);
    EXPECT_EQ(pid.calculate(error, 0.02), twin.calculate(error, 0.02));
  }
  expectSameState(pid, twin);
}

INSTANTIATE_TEST_SUITE_P(Errors, PidControllerNonFiniteErrorTest, ::testing::Values(kNaN, kInf, -kInf));

// A constant error after a step lets the derivative filter decay by 0.7 per
// cycle; it must reach 0, never resting on a subnormal value.
TEST(PidControllerTest, DecayingDerivativeFlushesToZeroInsteadOfTurningSubnormal) {
  // The default distance tuning; the 0.7 decay in the comment above is 1 minus its filter alpha.
  PidController pid(UnifiedMotionPidConfig{}.distance);
  pid.calculate(0.0, 0.01);
  // A jump from 0 to 0.5 in 0.01 s gives a raw derivative of 50, so the filtered value starts well
  // above 1.
  pid.calculate(0.5, 0.01);
  ASSERT_GT(pid.filtered_derivative, 1.0);
  int cycles = 0;
  // The 5000-cycle cap keeps the loop finite if the filter never reaches exactly 0.
  while (pid.filtered_derivative != 0.0 && cycles < 5000) {
    pid.calculate(0.5, 0.01);
    ++cycles;
    // Checked after every cycle, not only at the end, so a subnormal resting point anywhere on the
    // way fails.
    ASSERT_NE(std::fpclassify(pid.filtered_derivative), FP_SUBNORMAL) << "cycle " << cycles;
  }
  EXPECT_EQ(pid.filtered_derivative, 0.0);
  EXPECT_LT(cycles, 2100);  // 0.7^n passes below the smallest normal double near n = 1990
  // With the derivative at 0 only kp 2 times the error 0.5 remains; the integral term adds nothing
  // under these defaults.
  EXPECT_EQ(pid.calculate(0.5, 0.01), 1.0);  // kp * error alone
}

TEST(PidControllerTest, OutputSumsIntegralAsUpdatedProportionalAndDerivative) {
  PidController pid(gains(0.5, 2.0, 0.1));
  pid.calculate(1.0, 0.5);  // integral 0.5, no derivative on the first step
  // integral 0.5 + 3 * 0.5 = 2; d = (3 - 1) / 0.5 = 4: 2*2 + 0.5*3 + 0.1*4
  EXPECT_NEAR(pid.calculate(3.0, 0.5), 5.9, 1e-12);
  // prev_error keeps the raw error of the latest step.
  EXPECT_EQ(pid.prev_error, 3.0);
}

TEST(PidControllerTest, FirstStepAfterConstructionOrResetHasNoDerivative) {
  // Only kd is non-zero, so each output is the filtered derivative alone, with alpha 0.3.
  PidController pid(gains(0.0, 0.0, 1.0, 0.3));
  EXPECT_EQ(pid.calculate(2.0, 0.1), 0.0);
  EXPECT_FALSE(pid.first_step);
  EXPECT_EQ(pid.filtered_derivative, 0.0);
  EXPECT_EQ(pid.calculate(2.0, 0.1), 0.0);  // same error: d = 0
  // Raw derivative (3 - 2) / 0.1 = 10, filtered as 0.3 * 10 + 0.7 * 0, since the first two steps
  // left the filter at 0.
  EXPECT_NEAR(pid.calculate(3.0, 0.1), 3.0, 1e-12);  // 0.3 * 1 / 0.1

  // reset clears the state and sets first_step again but keeps the config.
  pid.reset();
  EXPECT_TRUE(pid.first_step);
  EXPECT_EQ(pid.integral, 0.0);
  EXPECT_EQ(pid.prev_error, 0.0);
  EXPECT_EQ(pid.filtered_derivative, 0.0);
  EXPECT_EQ(pid.config.kd, 1.0);
  EXPECT_EQ(pid.calculate(5.0, 0.1), 0.0);  // neither the jump from 3 nor from 0 enters
  EXPECT_EQ(pid.filtered_derivative, 0.0);
}

// An error and the integral expected after one cycle of dt 1, where the integral gains exactly the
// error or nothing.
struct DeadbandCase {
  double error;
  double integral;
};

// Names the case by its error in gtest's failure output.
void PrintTo(const DeadbandCase& c, std::ostream* out) { *out << "error " << c.error; }

class PidControllerDeadbandTest : public ::testing::TestWithParam<DeadbandCase> {};

TEST_P(PidControllerDeadbandTest, IntegratesOnlyBeyondTheDeadband) {
  // The cases show that an error of magnitude exactly 0.01 is held out and one just above it is
  // integrated: the comparison is strict.
  PidController pid(UnifiedMotionPidConfig{}.distance);  // dead band 0.01
  pid.calculate(GetParam().error, 1.0);
  EXPECT_EQ(pid.integral, GetParam().integral);
}

INSTANTIATE_TEST_SUITE_P(Errors, PidControllerDeadbandTest,
                         ::testing::Values(DeadbandCase{0.01, 0.0}, DeadbandCase{-0.01, 0.0},
                                           DeadbandCase{0.0100001, 0.0100001}, DeadbandCase{-0.0100001, -0.0100001}));

TEST(PidControllerTest, NegativeDeadbandIntegratesEvenZeroError) {
  PidConfig config = gains(0.0, 1.0, 0.0);
  config.integral_deadband = -1.0;
  PidController pid(config);
  pid.calculate(0.5, 1.0);
  pid.calculate(0.0, 1.0);
  // 0.5 from the first cycle plus 0 * 1 from the second.
  EXPECT_EQ(pid.integral, 0.5);
}

TEST(PidControllerTest, DeadbandHoldsTheIntegralWithoutDecay) {
  PidController pid(UnifiedMotionPidConfig{}.distance);
  pid.calculate(0.5, 1.0);
  pid.calculate(0.005, 1.0);
  // 0.005 lies inside the 0.01 dead band: the integral is held at 0.5, neither decayed nor
  // cleared.
  EXPECT_EQ(pid.integral, 0.5);
}

class PidControllerIntegralLimitTest : public ::testing::TestWithParam<double> {};

// ki 1 and dt 1 would make the integral ±100; the limit 10 clamps it, and since kp and kd are 0
// the output equals ki times the clamped integral, so the clamp comes before the output uses it.
TEST_P(PidControllerIntegralLimitTest, ClampsTheIntegralToTheLimit) {
  PidConfig config = gains(0.0, 1.0, 0.0);
  config.integral_limit = 10.0;
  PidController pid(config);
  const double error = GetParam();
  EXPECT_EQ(pid.calculate(error, 1.0), error > 0 ? 10.0 : -10.0);
  EXPECT_EQ(pid.integral, error > 0 ? 10.0 : -10.0);
}

INSTANTIATE_TEST_SUITE_P(Errors, PidControllerIntegralLimitTest, ::testing::Values(100.0, -100.0));

// Errors 0, 1, 1.5 at dt 0.1 give raw derivatives 10 and 5 on steps 2 and 3.
struct AlphaCase {
  double alpha;
  // d2 and d3 are the filtered derivatives expected on steps 2 and 3, which are also the outputs
  // because only kd 1 is set.
  double d2;
  double d3;
};

void PrintTo(const AlphaCase& c, std::ostream* out) { *out << "alpha " << c.alpha; }

class PidControllerAlphaTest : public ::testing::TestWithParam<AlphaCase> {};

TEST_P(PidControllerAlphaTest, FiltersWithAlphaClampedIntoUnitRange) {
  PidController pid(gains(0.0, 0.0, 1.0, GetParam().alpha));
  pid.calculate(0.0, 0.1);
  EXPECT_NEAR(pid.calculate(1.0, 0.1), GetParam().d2, 1e-12);
  EXPECT_NEAR(pid.calculate(1.5, 0.1), GetParam().d3, 1e-12);
  EXPECT_NEAR(pid.filtered_derivative, GetParam().d3, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Alphas, PidControllerAlphaTest,
                         ::testing::Values(AlphaCase{1.5, 10.0, 5.0},  // as 1: unfiltered
                                           AlphaCase{1.0, 10.0, 5.0},
                                           AlphaCase{0.3, 3.0, 0.3 * 5.0 + 0.7 * 3.0},
                                           AlphaCase{-0.2, 0.0, 0.0}));  // as 0: keeps its last value

// Output bounds, the output before clamping (kp 1 times the error) and the expected clamped
// output.
struct OutputClampCase {
  double output_min;
  double output_max;
  double unclamped;
  double expected;
};

void PrintTo(const OutputClampCase& c, std::ostream* out) {
  *out << "bounds " << c.output_min << " " << c.output_max << " unclamped " << c.unclamped;
}

class PidControllerOutputClampTest : public ::testing::TestWithParam<OutputClampCase> {};

TEST_P(PidControllerOutputClampTest, ClampsWithMaxWinningWhenBoundsCross) {
  PidConfig config = gains(1.0, 0.0, 0.0);
  config.output_min = GetParam().output_min;
  config.output_max = GetParam().output_max;
  PidController pid(config);
  EXPECT_EQ(pid.calculate(GetParam().unclamped, 0.1), GetParam().expected);
}

// With crossed bounds 5 and 1, anything above 1 gives 1 (7 and 3 alike), and only a value not
// above 1 is then raised to output_min: 0.5 gives 5.
INSTANTIATE_TEST_SUITE_P(Bounds, PidControllerOutputClampTest,
                         ::testing::Values(OutputClampCase{-10.0, 10.0, 100.0, 10.0},
                                           OutputClampCase{-10.0, 10.0, -100.0, -10.0},
                                           OutputClampCase{-10.0, 10.0, 3.0, 3.0},
                                           OutputClampCase{5.0, 1.0, 7.0, 1.0}, OutputClampCase{5.0, 1.0, 3.0, 1.0},
                                           OutputClampCase{5.0, 1.0, 0.5, 5.0}));

TEST(PidControllerTest, ClampedOutputStillRemembersTheRawError) {
  PidConfig config = gains(1.0, 0.0, 0.0);
  config.output_max = 1.0;
  PidController pid(config);
  pid.calculate(7.0, 0.1);
  // The clamp limits only the output; the remembered error is the unclamped 7, not 1.
  EXPECT_EQ(pid.prev_error, 7.0);
}

// A selector value and whether the factory must pick the heading tuning for it.
struct SelectorCase {
  int selector;
  bool heading;
};

void PrintTo(const SelectorCase& c, std::ostream* out) { *out << "selector " << c.selector; }

class MakePidControllerTest : public ::testing::TestWithParam<SelectorCase> {};

TEST_P(MakePidControllerTest, SelectorOnePicksHeadingAnyOtherDistance) {
  UnifiedMotionPidConfig tuning;
  // Each field gets a distinct value in both tunings, so a field taken from the wrong tuning or
  // the wrong slot shows.
  tuning.heading = PidConfig{1, 2, 3, 4, 5, 0.6, -7, 8};
  tuning.distance = PidConfig{11, 12, 13, 14, 15, 0.16, -17, 18};
  const PidConfig& expected = GetParam().heading ? tuning.heading : tuning.distance;

  const std::unique_ptr<PidController> pid = makePidController(tuning, GetParam().selector);

  ASSERT_NE(pid, nullptr);
  const PidConfig& got = pid->config;
  // Compared as vectors so one failure prints every field at once.
  EXPECT_EQ((std::vector<double>{got.kp, got.ki, got.kd, got.integral_limit, got.integral_deadband,
                                 got.derivative_alpha, got.output_min, got.output_max}),
            (std::vector<double>{expected.kp, expected.ki, expected.kd, expected.integral_limit,
                                 expected.integral_deadband, expected.derivative_alpha, expected.output_min,
                                 expected.output_max}));
  // A fresh controller from the factory starts on its first step.
  EXPECT_TRUE(pid->first_step);
  tuning.heading.kp = 100.0;  // a copy, not a reference
  tuning.distance.kp = 100.0;
  EXPECT_NE(pid->config.kp, 100.0);
}

// Only 1 selects heading; 0, 2 and -1 all fall back to distance.
INSTANTIATE_TEST_SUITE_P(Selectors, MakePidControllerTest,
                         ::testing::Values(SelectorCase{1, true}, SelectorCase{0, false}, SelectorCase{2, false},
                                           SelectorCase{-1, false}));

TEST(PidControllerAllocationTest, CalculateAllocatesNothing) {
  PidController pid(UnifiedMotionPidConfig{}.heading);
  double sum = 0.0;
  // Built after the controller, so only the calculate calls fall in the counted span.
  const libvela::testing::AllocationCounter counter;
  for (int i = 0; i < 100; ++i) {
    sum += pid.calculate(0.3 - 0.01 * i, 0.02);
  }
  const std::size_t allocations = counter.allocations();
  EXPECT_EQ(allocations, 0u);
  // Using the sum keeps the outputs live and checks that none of the 100 was non-finite.
  EXPECT_TRUE(std::isfinite(sum));
}

}  // namespace
}  // namespace libvela::motion
