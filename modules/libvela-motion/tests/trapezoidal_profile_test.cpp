/*
 * Tests TrapezoidalProfile::calculate, which takes a time step, a current and a goal state and the
 * motion limits, and returns the state after that step. Single-call cases check positions and
 * velocities traced by hand on triangular, trapezoidal, mirrored and off-profile starts. Walk
 * tests feed each result back in as the next current state and require exact agreement with a
 * one-shot plan. Further tests check the order in which invalid limits are reported and that
 * calculating allocates no memory.
 */
#include "trapezoidal_profile.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "allocation_counter.hpp"

namespace libvela::motion {
namespace {

// The fields are max velocity, max acceleration and max deceleration, in the order the validation
// messages name them.
constexpr ProfileConstraints kUnit{1.0, 1.0, 0.0};  // deceleration falls back to 1
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct ProfileCase {
  const char* name;
  ProfileState current;
  ProfileState goal;
  ProfileConstraints constraints;
  double t;
  ProfileState expected;
  // A tolerance of 0.0 marks cases that must land exactly on the goal.
  double tolerance;
};

class TrapezoidalProfileTest : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(TrapezoidalProfileTest, GivesTheStateAfterT) {
  const ProfileCase& c = GetParam();
  const ProfileState state = TrapezoidalProfile::calculate(c.t, c.current, c.goal, c.constraints);
  EXPECT_NEAR(state.position, c.expected.position, c.tolerance);
  EXPECT_NEAR(state.velocity, c.expected.velocity, c.tolerance);
}

// Hand-traced values are compared to within 1e-12.
constexpr double kExact = 1e-12;

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, TrapezoidalProfileTest,
    ::testing::Values(
        // Triangular profile to 1 m.
        ProfileCase{"TriangleAccelerating", {0, 0}, {1, 0}, kUnit, 0.5, {0.125, 0.5}, kExact},
        ProfileCase{"TrianglePeak", {0, 0}, {1, 0}, kUnit, 1.0, {0.5, 1.0}, kExact},
        ProfileCase{"TriangleBraking", {0, 0}, {1, 0}, kUnit, 1.5, {0.875, 0.5}, kExact},
        ProfileCase{"TriangleArrives", {0, 0}, {1, 0}, kUnit, 2.0, {1.0, 0.0}, kExact},
        ProfileCase{"TriangleLongStepIsGoal", {0, 0}, {1, 0}, kUnit, 7.5, {1.0, 0.0}, 0.0},
        // Trapezoid with a cruise phase to 4 m.
        ProfileCase{"TrapezoidAccelerating", {0, 0}, {4, 0}, kUnit, 0.5, {0.125, 0.5}, kExact},
        ProfileCase{"TrapezoidCruise", {0, 0}, {4, 0}, kUnit, 2.5, {2.0, 1.0}, kExact},
        ProfileCase{"TrapezoidBraking", {0, 0}, {4, 0}, kUnit, 4.5, {3.875, 0.5}, kExact},
        ProfileCase{"TrapezoidArrives", {0, 0}, {4, 0}, kUnit, 5.0, {4.0, 0.0}, kExact},
        ProfileCase{"TrapezoidLongStepIsGoal", {0, 0}, {4, 0}, kUnit, 6.0, {4.0, 0.0}, 0.0},
        ProfileCase{"MirroredForNegativeGoal", {0, 0}, {-1, 0}, kUnit, 0.5, {-0.125, -0.5}, kExact},
        ProfileCase{"MirroredCruise", {0, 0}, {-4, 0}, kUnit, 2.5, {-2.0, -1.0}, kExact},
        // Deceleration 2: braking takes 0.5 s, so at t = 4 it still cruises.
        ProfileCase{"OwnDecelerationStillCruising", {0, 0}, {4, 0}, {1, 1, 2}, 4.0, {3.5, 1.0}, kExact},
        ProfileCase{"OwnDecelerationBraking", {0, 0}, {4, 0}, {1, 1, 2}, 4.5, {3.9375, 0.5}, kExact},
        ProfileCase{"OwnDecelerationArrives", {0, 0}, {4, 0}, {1, 1, 2}, 4.75, {4.0, 0.0}, kExact},
        ProfileCase{"StartSpeedLimitedFirst", {0, 2}, {4, 0}, kUnit, 0.1, {0.1, 1.0}, kExact},
        ProfileCase{"AtGoalStays", {0, 0}, {0, 0}, kUnit, 0.3, {0.0, 0.0}, 0.0},
        ProfileCase{"MovingTowardGoalAccelerates", {0, 0.5}, {1, 0}, kUnit, 0.1, {0.055, 0.6}, kExact},
        ProfileCase{"MovingAwayBrakesAtA", {0, -0.5}, {1, 0}, kUnit, 0.1, {-0.045, -0.4}, kExact},
        // Too fast to stop within 0.1 m: the point of the braking curve that
        // ends at the goal, behind the start.
        ProfileCase{"TooFastStepsBack", {0, 1}, {0.1, 0}, kUnit, 0.1, {-0.000887328, 0.449193338}, 1e-9},
        // A NaN deceleration passes validation and falls back to acceleration.
        ProfileCase{"NaNDecelerationUsesAcceleration", {0, 0}, {1, 0}, {1, 1, kNaN}, 1.5, {0.875, 0.5}, kExact}),
    [](const ::testing::TestParamInfo<ProfileCase>& info) { return std::string(info.param.name); });

// 100 steps of 0.02 s total 2.0 s, the triangular profile's arrival time, so only the last call
// may reach the goal.
TEST(TrapezoidalProfileWalkTest, StepsOfTwentyMillisecondsArriveAfterOneHundredCalls) {
  constexpr ProfileState goal{1.0, 0.0};
  ProfileState state{0.0, 0.0};
  for (int call = 1; call <= 100; ++call) {
    state = TrapezoidalProfile::calculate(0.02, state, goal, kUnit);
    // Re-planning from the last setpoint stays on the one-shot profile.
    const ProfileState planned = TrapezoidalProfile::calculate(0.02 * call, {0.0, 0.0}, goal, kUnit);
    ASSERT_NEAR(state.position, planned.position, 1e-12) << "call " << call;
    ASSERT_NEAR(state.velocity, planned.velocity, 1e-12) << "call " << call;
    if (call < 100) {
      ASSERT_LT(state.position, 1.0) << "call " << call;
      ASSERT_GT(state.velocity, 0.0) << "call " << call;
    }
  }
  // Exact equality requires the final step to land on the goal rather than near it.
  EXPECT_EQ(state.position, 1.0);
  EXPECT_EQ(state.velocity, 0.0);
}

// The ramp lengths are (a/2)·t² with the square taken first; grouping the
// product the other way lands the 94th step of this walk one ulp off.
TEST(TrapezoidalProfileWalkTest, RampLengthsSquareTheTimeFirst) {
  constexpr ProfileConstraints limits{0.752, 0.789, 0.77};
  constexpr ProfileState goal{2.5567, 0.0};
  ProfileState state{0.0, 0.0};
  for (int call = 1; call <= 94; ++call) {
    state = TrapezoidalProfile::calculate(0.03627, state, goal, limits);
  }
  // Exact equality is used, so any change in the order of the floating-point operations fails this
  // check.
  EXPECT_EQ(state.position, 2.205311993283443);
  EXPECT_EQ(state.velocity, 0.7356205070166942);
}

struct InvalidCase {
  const char* name;
  ProfileConstraints constraints;
  const char* message;
};

class TrapezoidalProfileValidationTest : public ::testing::TestWithParam<InvalidCase> {};

// Limits are checked in the order velocity, acceleration, deceleration; NaN fails the two
// positivity checks, but not the deceleration check.
TEST_P(TrapezoidalProfileValidationTest, RejectsWithTheFirstFailingLimit) {
  try {
    TrapezoidalProfile::calculate(0.02, {0, 0}, {1, 0}, GetParam().constraints);
    // Reached only if calculate returned; any other exception type escapes the catch and gtest
    // reports it as a failure.
    FAIL() << "no exception";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), GetParam().message);
  }
}

constexpr const char* kVelocityMessage = "TrapezoidalProfile: max_velocity must be positive";
constexpr const char* kAccelerationMessage = "TrapezoidalProfile: max_acceleration must be positive";
constexpr const char* kDecelerationMessage = "TrapezoidalProfile: max_deceleration must be >= 0";

INSTANTIATE_TEST_SUITE_P(
    Limits, TrapezoidalProfileValidationTest,
    ::testing::Values(InvalidCase{"ZeroVelocity", {0, 1, 0}, kVelocityMessage},
                      InvalidCase{"NegativeVelocity", {-1, 1, 0}, kVelocityMessage},
                      InvalidCase{"NaNVelocity", {kNaN, 1, 0}, kVelocityMessage},
                      InvalidCase{"ZeroAcceleration", {1, 0, 0}, kAccelerationMessage},
                      InvalidCase{"NaNAcceleration", {1, kNaN, 0}, kAccelerationMessage},
                      InvalidCase{"NegativeDeceleration", {1, 1, -0.5}, kDecelerationMessage},
                      InvalidCase{"AllBadReportsVelocity", {0, 0, -1}, kVelocityMessage},
                      InvalidCase{"AccelerationBeforeDeceleration", {1, -1, -1}, kAccelerationMessage}),
    [](const ::testing::TestParamInfo<InvalidCase>& info) { return std::string(info.param.name); });

TEST(TrapezoidalProfileAllocationTest, CalculateAllocatesNothing) {
  ProfileState state{0.0, 0.0};
  // The counter is created after the state, so only allocations made inside the loop are counted.
  const libvela::testing::AllocationCounter counter;
  // 300 steps of 0.02 s cover 6 s, past this profile's 4.75 s arrival, so the final position must
  // equal the goal exactly.
  for (int i = 0; i < 300; ++i) {
    state = TrapezoidalProfile::calculate(0.02, state, {4.0, 0.0}, {1.0, 1.0, 2.0});
  }
  const std::size_t allocations = counter.allocations();
  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(state.position, 4.0);
}

}  // namespace
}  // namespace libvela::motion
