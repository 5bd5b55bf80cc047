/*
 * Pins VelocityPid::calculate, whose output is kV, kS and kA feedforward plus proportional,
 * integral and filtered-derivative feedback, clamped to |limit| with an optional saturated flag.
 * The cases fix several rules. The output uses the integral from before the step, and reset clears
 * state but keeps gains. A dt that is not finite and positive decays the derivative and holds the
 * integral, and the derivative filter flushes to exact zero. Back-calculation anti-windup decides
 * how the integral moves under clamping.
 */
#include "velocity_pid.hpp"

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace libvela::drive {
namespace {

// An infinite limit never clamps the output.
constexpr double kInf = std::numeric_limits<double>::infinity();

// A loop that answers with its static term alone.
VelocityPid staticOnly(double ks) {
  // Every field other than kV and kS keeps its default.
  VelocityPid pid;
  pid.kV = 0.0;
  pid.kS = ks;
  return pid;
}

// kd acts on the filtered rate of the measurement, not of the error, and enters with a minus sign;
// the second argument is weighted by kA.
TEST(VelocityPidTest, SumsEveryTermWithTheIntegralFromBeforeTheStep) {
  VelocityPid pid{.kp = 2.0,
                  .ki = 3.0,
                  .kd = 0.5,
                  .kS = 0.1,
                  .kV = 1.5,
                  .kA = 0.25,
                  .integral = 0.2,
                  .prev_measurement = 0.4,
                  .filtered_derivative = 1.0,
                  .derivative_alpha = 0.5,
                  .anti_windup_gain = 0.7};

  // raw derivative (0.6 - 0.4) / 0.1 = 2, filtered 1 + 0.5 * (2 - 1) = 1.5, error 0.4:
  // 1.5*1 + 0.1 + 0.25*2 + 2*0.4 + 3*0.2 - 0.5*1.5 = 2.75
  EXPECT_NEAR(pid.calculate(1.0, 2.0, 0.6, 0.1, kInf), 2.75, 1e-12);
  EXPECT_NEAR(pid.filtered_derivative, 1.5, 1e-12);
  // The integral advances by error * dt only after the output has used its old value.
  EXPECT_NEAR(pid.integral, 0.2 + 0.4 * 0.1, 1e-12);
  EXPECT_EQ(pid.prev_measurement, 0.6);
}

struct StaticTermCase {
  double setpoint;
  double expected;
};

void PrintTo(const StaticTermCase& c, std::ostream* out) { *out << "setpoint " << c.setpoint; }

class VelocityPidStaticTermTest : public ::testing::TestWithParam<StaticTermCase> {};

// The static term is kS times the sign of the setpoint: even 1e-9 gets the full 0.1, and both
// zeros, -0.0 included, get none.
TEST_P(VelocityPidStaticTermTest, FollowsTheSignOfTheSetpoint) {
  VelocityPid pid = staticOnly(0.1);
  // Measure the setpoint so that the error is 0 and only kS acts.
  EXPECT_EQ(pid.calculate(GetParam().setpoint, 0.0, GetParam().setpoint, 0.1, kInf), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Setpoints, VelocityPidStaticTermTest,
                         ::testing::Values(StaticTermCase{2.0, 0.1}, StaticTermCase{1e-9, 0.1},
                                           StaticTermCase{0.0, 0.0}, StaticTermCase{-0.0, 0.0},
                                           StaticTermCase{-2.0, -0.1}));

TEST(VelocityPidTest, ResetClearsOnlyStateSoTheFirstStepDifferentiatesFromZero) {
  VelocityPid pid{.kp = 0.0, .ki = 1.0, .kd = 1.0, .kV = 0.0, .derivative_alpha = 1.0, .anti_windup_gain = 0.3};
  pid.integral = 4.0;
  pid.prev_measurement = 0.5;
  pid.filtered_derivative = -2.0;

  pid.reset();
  EXPECT_EQ(pid.integral, 0.0);
  EXPECT_EQ(pid.prev_measurement, 0.0);
  EXPECT_EQ(pid.filtered_derivative, 0.0);
  EXPECT_EQ(pid.ki, 1.0);
  EXPECT_EQ(pid.kd, 1.0);
  EXPECT_EQ(pid.derivative_alpha, 1.0);
  EXPECT_EQ(pid.anti_windup_gain, 0.3);

  // Setpoint equal to the measurement: the output is -kd * derivative alone.
  EXPECT_NEAR(pid.calculate(0.5, 0.0, 0.5, 0.1, kInf), -5.0, 1e-12);
  EXPECT_NEAR(pid.filtered_derivative, 5.0, 1e-12);
}

class VelocityPidBadDtTest : public ::testing::TestWithParam<double> {};

// Each bad dt treats the raw derivative as 0: 2.0 + 0.25 * (0 - 2.0) = 1.5. The integral is not
// advanced, yet prev_measurement still takes the new measurement.
TEST_P(VelocityPidBadDtTest, DecaysTheDerivativeAndKeepsTheIntegral) {
  VelocityPid pid{.kp = 0.0, .ki = 1.0, .kd = 0.0, .kV = 0.0, .derivative_alpha = 0.25};
  pid.integral = 0.3;
  pid.prev_measurement = 9.0;
  pid.filtered_derivative = 2.0;

  pid.calculate(1.0, 0.0, 0.25, GetParam(), kInf);
  EXPECT_EQ(pid.filtered_derivative, 1.5);
  EXPECT_EQ(pid.integral, 0.3);
  EXPECT_EQ(pid.prev_measurement, 0.25);
}

// Each value here is either not finite or not positive.
INSTANTIATE_TEST_SUITE_P(Dts, VelocityPidBadDtTest,
                         ::testing::Values(0.0, -0.1, std::numeric_limits<double>::quiet_NaN(), kInf, -kInf));

// A constant measurement lets the derivative filter decay towards 0; it
// must reach 0, never resting on a subnormal value.
TEST(VelocityPidTest, DecayingDerivativeFlushesToZeroInsteadOfTurningSubnormal) {
  VelocityPid pid{.kd = 0.1, .derivative_alpha = 0.3};
  // From prev_measurement 0 the raw rate is 0.4 / 0.01 = 40, filtered to 0.3 * 40 = 12. Each later
  // cycle multiplies it by 0.7, which takes about 1993 cycles to fall below the smallest normal
  // double, inside the 2100 bound.
  pid.calculate(0.5, 0.0, 0.4, 0.01, kInf);
  ASSERT_GT(pid.filtered_derivative, 1.0);
  int cycles = 0;
  // The 5000 cap ends the loop if the value never reaches 0.
  while (pid.filtered_derivative != 0.0 && cycles < 5000) {
    pid.calculate(0.5, 0.0, 0.4, 0.01, kInf);
    ++cycles;
    ASSERT_NE(std::fpclassify(pid.filtered_derivative), FP_SUBNORMAL) << "cycle " << cycles;
  }
  EXPECT_EQ(pid.filtered_derivative, 0.0);
  EXPECT_LT(cycles, 2100);
}

class VelocityPidNonPositiveKiTest : public ::testing::TestWithParam<double> {};

// Positive and negative errors, both unclamped and clamped to 1, must all leave the integral at 0
// when ki is 0 or negative.
TEST_P(VelocityPidNonPositiveKiTest, NeverIntegrates) {
  VelocityPid pid{.kp = 1.0, .ki = GetParam()};
  for (int i = 0; i < 5; ++i) {
    pid.calculate(3.0, 0.0, 0.0, 0.1, kInf);
    pid.calculate(-3.0, 0.0, 0.0, 0.1, 1.0);
  }
  EXPECT_EQ(pid.integral, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Gains, VelocityPidNonPositiveKiTest, ::testing::Values(0.0, -1.0));

// Clamp by |limit| and back-calculation anti-windup; kp = ki = 1,
// anti_windup_gain 0.5, dt 0.1, integral 0 before the step.
struct ClampCase {
  const char* name;
  double kv;
  double setpoint;
  double measurement;
  double limit;
  // The expected output, saturated flag and integral after the single step.
  double command;
  bool saturated;
  double integral;
};

class VelocityPidClampTest : public ::testing::TestWithParam<ClampCase> {};

TEST_P(VelocityPidClampTest, ClampsAndIntegratesOnlyWithTheError) {
  const ClampCase& c = GetParam();
  // kv is the only gain the cases vary: 0 makes the output equal the error, and 1 adds the
  // setpoint to it.
  VelocityPid pid{.kp = 1.0, .ki = 1.0, .kV = c.kv, .anti_windup_gain = 0.5};
  // Starts opposite to the expectation, so a passing check proves calculate wrote the flag.
  bool saturated = !c.saturated;
  EXPECT_NEAR(pid.calculate(c.setpoint, 0.0, c.measurement, 0.1, c.limit, &saturated), c.command, 1e-12);
  EXPECT_EQ(saturated, c.saturated);
  EXPECT_NEAR(pid.integral, c.integral, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VelocityPidClampTest,
    ::testing::Values(
        // u = 1 within |-10|: plain integration of e = 1.
        ClampCase{"UnclampedIntegratesError", 0.0, 1.0, 0.0, -10.0, 1.0, false, 0.1},
        // u = 5 clamped to 1: correction -4 against e = 5, no integration.
        ClampCase{"ClampedAgainstErrorHoldsIntegral", 0.0, 5.0, 0.0, -1.0, 1.0, true, 0.0},
        // u = 5 + (-1) = 4 clamped to 1: correction -3 with e = -1: (-1 + 0.5 * -3) * 0.1.
        ClampCase{"ClampedWithErrorBackCalculates", 1.0, 5.0, 6.0, -1.0, 1.0, true, -0.25},
        // Mirror images on the negative side.
        ClampCase{"NegativeClampedAgainstErrorHoldsIntegral", 0.0, -5.0, 0.0, -1.0, -1.0, true, 0.0},
        ClampCase{"NegativeClampedWithErrorBackCalculates", 1.0, -5.0, -6.0, 1.0, -1.0, true, 0.25}),
    [](const ::testing::TestParamInfo<ClampCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace libvela::drive
