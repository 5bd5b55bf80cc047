/*
 * Checks ProfiledPid, which pairs a motion profile with a PidController: restart sets the goal and
 * the setpoint's starting velocity and resets the PID, and each calculate advances the setpoint by
 * dt, then returns the setpoint velocity weighted by the feed-forward factor plus the PID's
 * correction on setpoint minus measurement. The setpoint depends only on time and the plan, never
 * on the measurement. An unusable dt, or a profile that throws, leaves the setpoint and the PID as
 * they were.
 */
#include "profiled_pid.hpp"

#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

namespace libvela::motion {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Proportional gain 2 and no other term, so the correction is simply twice the position error.
constexpr foundation::PidConfig kProportional{2.0, 0.0, 0.0, kInf, 0.0, 1.0, -kInf, kInf};
// Unit limits: from rest, 0.5 s gives velocity 0.5 and position 0.5 * 1 * 0.5^2 = 0.125.
constexpr ProfileConstraints kUnit{1.0, 1.0, 0.0};

TEST(ProfiledPidTest, RestartSetsSetpointResetsPidAndSetsGoal) {
  ProfiledPid block(kProportional, 1.0, kUnit);
  block.calculate(0.5, 0.1);
  ASSERT_FALSE(block.pid.first_step);

  block.restart(2.5, 0.3);

  // Setpoint positions are measured from the restart, so the position returns to 0 while the
  // velocity takes the given 0.3.
  EXPECT_EQ(block.setpoint.position, 0.0);
  EXPECT_EQ(block.setpoint.velocity, 0.3);
  EXPECT_TRUE(block.pid.first_step);
  EXPECT_EQ(block.pid.integral, 0.0);
  EXPECT_EQ(block.goal.position, 2.5);
  EXPECT_EQ(block.goal.velocity, 0.0);
}

TEST(ProfiledPidTest, CommandIsWeightedSetpointVelocityPlusCorrection) {
  // 0.8 is the weight of the setpoint velocity in the command.
  ProfiledPid block(kProportional, 0.8, kUnit);
  block.restart(1.0, 0.0);

  // Setpoint after 0.5 s is (0.125, 0.5); error 0.125 - 0.1, kp 2.
  EXPECT_NEAR(block.calculate(0.1, 0.5), 0.5 * 0.8 + 2.0 * 0.025, 1e-12);
  EXPECT_NEAR(block.setpoint.position, 0.125, 1e-12);
  EXPECT_NEAR(block.setpoint.velocity, 0.5, 1e-12);
}

TEST(ProfiledPidTest, SetpointFollowsThePlanNotTheMeasurement) {
  ProfiledPid lagging(kProportional, 1.0, kUnit);
  ProfiledPid ahead(kProportional, 1.0, kUnit);
  lagging.restart(1.0, 0.0);
  ahead.restart(1.0, 0.0);
  for (int i = 0; i < 10; ++i) {
    lagging.calculate(0.0, 0.05);
    ahead.calculate(5.0, 0.05);
  }
  // The measurements 0 and 5 differ on every cycle, yet both setpoints must agree exactly.
  EXPECT_EQ(lagging.setpoint.position, ahead.setpoint.position);
  EXPECT_EQ(lagging.setpoint.velocity, ahead.setpoint.velocity);
}

class ProfiledPidBadDtTest : public ::testing::TestWithParam<double> {};

TEST_P(ProfiledPidBadDtTest, AnswersZeroAndChangesNothing) {
  ProfiledPid block(kProportional, 1.0, kUnit);
  block.restart(1.0, 0.2);
  block.calculate(0.0, 0.1);
  // Snapshot of the setpoint and PID state after one good cycle, compared exactly after the bad
  // one.
  const ProfileState before = block.setpoint;
  const double integral = block.pid.integral;
  const double prev_error = block.pid.prev_error;

  EXPECT_EQ(block.calculate(0.7, GetParam()), 0.0);

  EXPECT_EQ(block.setpoint.position, before.position);
  EXPECT_EQ(block.setpoint.velocity, before.velocity);
  EXPECT_EQ(block.pid.integral, integral);
  EXPECT_EQ(block.pid.prev_error, prev_error);
}

// An infinite dt would jump the setpoint to the goal; NaN would poison it.
INSTANTIATE_TEST_SUITE_P(Dts, ProfiledPidBadDtTest,
                         ::testing::Values(0.0, -0.02, std::numeric_limits<double>::quiet_NaN(), kInf, -kInf));

TEST(ProfiledPidTest, ProfileErrorPropagatesAndLeavesTheBlockAsItWas) {
  // A zero first constraint makes the profile throw on the first calculate.
  ProfiledPid block(kProportional, 1.0, ProfileConstraints{0.0, 1.0, 0.0});
  block.restart(1.0, 0.4);

  EXPECT_THROW(block.calculate(0.0, 0.02), std::invalid_argument);

  // The block keeps the state restart gave it: setpoint at (0, 0.4) and a PID still on its first
  // step.
  EXPECT_EQ(block.setpoint.position, 0.0);
  EXPECT_EQ(block.setpoint.velocity, 0.4);
  EXPECT_TRUE(block.pid.first_step);
  EXPECT_EQ(block.pid.prev_error, 0.0);
}

}  // namespace
}  // namespace libvela::motion
