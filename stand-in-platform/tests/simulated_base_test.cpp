/*
 * Checks the simulated mecanum base end to end. The tests cover the wheel mapping and its inverse,
 * whole-command scaling at the wheel limit, the first-order lag and world-frame pose integration.
 * They also check that the three faces report the base and that bad configurations are refused in
 * the constructor. Most tests use instant wheels, so the body velocity equals the limited command
 * after a single step.
 */
#include "simulated_base.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>

namespace libvela::sim {
namespace {

using drive::ChassisVelocity;

// A turn rate of 1.5 rad/s shows as 0.3 × 1.5 = 0.45 m/s at each rim.
constexpr double kLeverArm = 0.3;

// Instant wheels: the body moves exactly as commanded.
SimulatedBaseConfig instantWheels(double max_wheel_speed_mps = 10.0) {
  // A lag of 0 sets follow to 1, so the wheels reach their commands within one step.
  return SimulatedBaseConfig{kLeverArm, max_wheel_speed_mps, 0.0};
}

TEST(WheelKinematicsTest, ForwardOfInverseGivesTheCommandBack) {
  const ChassisVelocity command{0.4, -0.25, 1.5};
  // Front left is 0.4 − (−0.25) − 0.45 = 0.2, which gives wheels 0.2, 0.6, −0.3 and 1.1.
  const WheelSpeeds wheels = wheelSpeedsFor(command, kLeverArm);
  // vx 0.4, vy -0.25, turn 0.45 at the rim.
  EXPECT_DOUBLE_EQ(wheels[0], 0.4 + 0.25 - 0.45);
  EXPECT_DOUBLE_EQ(wheels[1], 0.4 - 0.25 + 0.45);
  EXPECT_DOUBLE_EQ(wheels[2], 0.4 - 0.25 - 0.45);
  EXPECT_DOUBLE_EQ(wheels[3], 0.4 + 0.25 + 0.45);

  // The turn rate comes back as (−0.2 + 0.6 + 0.3 + 1.1) / (4 × 0.3) = 1.8 / 1.2 = 1.5.
  const ChassisVelocity back = chassisVelocityOf(wheels, kLeverArm);
  EXPECT_NEAR(back.vx_mps, 0.4, 1e-12);
  EXPECT_NEAR(back.vy_mps, -0.25, 1e-12);
  EXPECT_NEAR(back.wz_radps, 1.5, 1e-12);
}

TEST(SimulatedBaseTest, CommandAboveTheWheelLimitIsScaledAsAWholeAndReported) {
  SimulatedBase base(instantWheels(0.5));
  // Wheel speeds 1.0, 1.0, 0.0, 0.0 before the limit: all are halved.
  const drive::DriveResult result = base.applyCommand({0.5, 0.5, 0.0}, 0.01);
  // The peak of 1.0 exceeds 0.5, so every wheel is scaled by 0.5.
  EXPECT_TRUE(result.saturated);
  ASSERT_EQ(result.motor_commands.size(), 4U);
  EXPECT_DOUBLE_EQ(result.motor_commands[0], 0.0);
  EXPECT_DOUBLE_EQ(result.motor_commands[1], 0.5);
  EXPECT_DOUBLE_EQ(result.motor_commands[2], 0.5);
  EXPECT_DOUBLE_EQ(result.motor_commands[3], 0.0);
  // Instant wheels make vx = (0 + 0.5 + 0.5 + 0) / 4 = 0.25.
  const ChassisVelocity body = base.bodyVelocity();
  EXPECT_NEAR(body.vx_mps, 0.25, 1e-12);
  EXPECT_NEAR(body.vy_mps, 0.25, 1e-12);

  // This command peaks at exactly 0.5, and only a peak strictly above the limit counts as
  // saturated.
  EXPECT_FALSE(base.applyCommand({0.25, 0.25, 0.0}, 0.01).saturated);
}

TEST(SimulatedBaseTest, WheelsFollowWithAFirstOrderLag) {
  SimulatedBase base(SimulatedBaseConfig{kLeverArm, 10.0, 0.1});
  // dt equals the time constant, so follow = 1 − e^−1.
  base.applyCommand({1.0, 0.0, 0.0}, 0.1);
  // One time constant: 1 - 1/e of the step.
  EXPECT_NEAR(base.bodyVelocity().vx_mps, 1.0 - std::exp(-1.0), 1e-12);
  base.applyCommand({1.0, 0.0, 0.0}, 0.1);
  // The second step gives a + (1 − a)(1 − e^−1) with a = 1 − e^−1, which equals 1 − e^−2.
  EXPECT_NEAR(base.bodyVelocity().vx_mps, 1.0 - std::exp(-2.0), 1e-12);
}

TEST(SimulatedBaseTest, BodyVelocityIsIntegratedInTheWorldFrame) {
  SimulatedBase base(instantWheels());
  for (int i = 0; i < 100; ++i) {
    // 100 steps of 0.01 s at 0.5 m/s cover 0.5 m along x.
    base.applyCommand({0.5, 0.0, 0.0}, 0.01);
  }
  EXPECT_NEAR(base.x(), 0.5, 1e-12);
  EXPECT_NEAR(base.y(), 0.0, 1e-12);

  // A quarter turn in place, then the body's lateral axis points along -x.
  for (int i = 0; i < 100; ++i) {
    base.applyCommand({0.0, 0.0, std::numbers::pi / 2.0}, 0.01);
  }
  EXPECT_NEAR(base.heading(), std::numbers::pi / 2.0, 1e-12);
  for (int i = 0; i < 100; ++i) {
    // At heading π/2 the world x rate is −sin·vy = −0.2 m/s, so after 1 s x is 0.5 − 0.2 = 0.3.
    base.applyCommand({0.0, 0.2, 0.0}, 0.01);
  }
  EXPECT_NEAR(base.x(), 0.3, 1e-12);
  EXPECT_NEAR(base.y(), 0.0, 1e-12);
}

TEST(SimulatedBaseTest, ArcEndsOnItsCircle) {
  SimulatedBase base(instantWheels());
  // 0.5 m/s forward at 1 rad/s: radius 0.5 m, centre (0, 0.5); a half turn.
  const int steps = 314;
  // 314 steps of π/314 s at 1 rad/s turn π. Each straight step points along its chord but is as
  // long as the arc, so y overshoots 1 by about dθ²/24 ≈ 4e-6, while x returns to 0 by symmetry.
  const double dt = std::numbers::pi / steps;
  for (int i = 0; i < steps; ++i) {
    base.applyCommand({0.5, 0.0, 1.0}, dt);
  }
  EXPECT_NEAR(base.x(), 0.0, 1e-9);
  EXPECT_NEAR(base.y(), 1.0, 1e-5);
}

TEST(SimulatedBaseTest, NonPositiveDtMovesNothing) {
  SimulatedBase base(SimulatedBaseConfig{kLeverArm, 10.0, 0.1});
  // Zero and negative dt both skip the lag and the integration, even though the lag here is
  // non-zero.
  base.applyCommand({1.0, 0.0, 0.0}, 0.0);
  base.applyCommand({1.0, 0.0, 0.0}, -0.1);
  EXPECT_EQ(base.bodyVelocity().vx_mps, 0.0);
  EXPECT_EQ(base.x(), 0.0);
}

TEST(SimulatedBaseTest, FacesReportTheBase) {
  SimulatedBase base(instantWheels());
  drive::IKinematics& kinematics = base.kinematics;
  for (int i = 0; i < 200; ++i) {
    // 200 steps of 0.01 s at π rad/s make exactly one full turn.
    kinematics.applyCommand({0.1, 0.0, std::numbers::pi}, 0.01);
  }
  EXPECT_NEAR(kinematics.estimateVelocity().vx_mps, 0.1, 1e-12);
  EXPECT_FLOAT_EQ(base.gyro.readGyro()[2], static_cast<float>(std::numbers::pi));

  // The odometry shows the pose only after its update; a full turn reads as
  // heading 0 but 2π unwrapped.
  EXPECT_EQ(base.odometry.getAbsoluteHeading(), 0.0);
  base.odometry.update(0.01);
  // update copies the base's unwrapped heading; std::remainder wraps 2π to about 0.
  EXPECT_NEAR(base.odometry.getAbsoluteHeading(), 2.0 * std::numbers::pi, 1e-9);
  EXPECT_NEAR(base.odometry.getHeading(), 0.0, 1e-9);
  EXPECT_FLOAT_EQ(base.odometry.getPose().x_m, static_cast<float>(base.x()));
  EXPECT_FLOAT_EQ(base.odometry.getPose().y_m, static_cast<float>(base.y()));

  // hardStop zeroes the wheel speeds, so both velocity and yaw rate read zero at once.
  kinematics.hardStop();
  EXPECT_EQ(kinematics.estimateVelocity().vx_mps, 0.0);
  EXPECT_EQ(base.gyro.readGyro()[2], 0.0f);
}

struct BadConfigCase {
  const char* name;
  SimulatedBaseConfig config;
};

class SimulatedBaseBadConfigTest : public ::testing::TestWithParam<BadConfigCase> {};

TEST_P(SimulatedBaseBadConfigTest, IsRefused) {
  EXPECT_THROW(SimulatedBase base(GetParam().config), std::invalid_argument);
}

// Every comparison with NaN is false, so the negated checks refuse NaN settings.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The generator turns each case's name into its test label.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimulatedBaseBadConfigTest,
    ::testing::Values(BadConfigCase{"ZeroLeverArm", {0.0, 1.0, 0.05}}, BadConfigCase{"NaNLeverArm", {kNaN, 1.0, 0.05}},
                      BadConfigCase{"ZeroWheelSpeed", {0.3, 0.0, 0.05}},
                      BadConfigCase{"NegativeWheelSpeed", {0.3, -1.0, 0.05}},
                      BadConfigCase{"NegativeLag", {0.3, 1.0, -0.01}}, BadConfigCase{"NaNLag", {0.3, 1.0, kNaN}}),
    [](const auto& info) { return std::string(info.param.name); });


}  // namespace
}  // namespace libvela::sim
