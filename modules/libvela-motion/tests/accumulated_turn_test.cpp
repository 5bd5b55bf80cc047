#include "accumulated_turn.hpp"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "angle_wrap.hpp"

namespace libvela::motion {
namespace {

// A robot turning steadily through several turns while its heading source
// wraps at ±π: the sum keeps counting where the heading jumps by 2π.
TEST(AccumulatedTurnTest, CountsThroughWrapsOfTheHeadingSource) {
  AccumulatedTurn turn;
  turn.restart(wrapRemainder(0.3));
  const double step_rad = 0.1;
  for (int cycle = 1; cycle <= 200; ++cycle) {
    const double change_rad = turn.advance(wrapRemainder(0.3 + step_rad * cycle));
    ASSERT_NEAR(change_rad, step_rad, 1e-12) << "cycle " << cycle;
  }
  EXPECT_NEAR(turn.accumulated_angle_rad, 20.0, 1e-10);
  EXPECT_EQ(turn.previous_heading_rad, wrapRemainder(0.3 + step_rad * 200));
}

// A heading that glitches to NaN or infinity is skipped: the sum stays
// finite and counts on from the last good reading, also after a glitch at
// the start.
TEST(AccumulatedTurnTest, SkipsReadingsThatAreNotFinite) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  AccumulatedTurn turn;
  turn.restart(0.5);
  EXPECT_NEAR(turn.advance(0.6), 0.1, 1e-12);
  for (const double glitch : {nan, inf, -inf}) {
    EXPECT_TRUE(std::isnan(turn.advance(glitch)));
    EXPECT_NEAR(turn.accumulated_angle_rad, 0.1, 1e-12);
    EXPECT_EQ(turn.previous_heading_rad, 0.6);
  }
  EXPECT_NEAR(turn.advance(0.8), 0.2, 1e-12);
  EXPECT_NEAR(turn.accumulated_angle_rad, 0.3, 1e-12);

  turn.restart(nan);
  EXPECT_TRUE(std::isnan(turn.advance(1.0)));
  EXPECT_EQ(turn.accumulated_angle_rad, 0.0);
  EXPECT_NEAR(turn.advance(1.25), 0.25, 1e-12);
  EXPECT_NEAR(turn.accumulated_angle_rad, 0.25, 1e-12);
}

struct ChangeCase {
  const char* name;
  double from_rad;
  double to_rad;
  double counted_rad;
};

class AccumulatedTurnChangeTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(AccumulatedTurnChangeTest, CountsEachChangeTheShortWayRound) {
  const ChangeCase& c = GetParam();
  AccumulatedTurn turn;
  turn.restart(c.from_rad);

  // A look ahead counts the same as an advance, and changes nothing.
  EXPECT_NEAR(turn.angleAt(c.to_rad), c.counted_rad, 1e-12);
  EXPECT_EQ(turn.previous_heading_rad, c.from_rad);
  EXPECT_EQ(turn.accumulated_angle_rad, 0.0);

  EXPECT_NEAR(turn.advance(c.to_rad), c.counted_rad, 1e-12);
  EXPECT_NEAR(turn.accumulated_angle_rad, c.counted_rad, 1e-12);
  EXPECT_EQ(turn.previous_heading_rad, c.to_rad);

  turn.restart(c.to_rad);
  EXPECT_EQ(turn.accumulated_angle_rad, 0.0);
  EXPECT_EQ(turn.angleAt(c.to_rad), 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, AccumulatedTurnChangeTest,
    ::testing::Values(ChangeCase{"SmallPositive", 0.25, 0.5, 0.25},
                      ChangeCase{"AcrossPlusPi", kPi - 0.01, -kPi + 0.01, 0.02},
                      ChangeCase{"AcrossMinusPi", -kPi + 0.01, kPi - 0.01, -0.02},
                      ChangeCase{"ExactlyPlusPiIsMinusPi", 0.0, kPi, -kPi},
                      ChangeCase{"ExactlyMinusPiIsMinusPi", 0.0, -kPi, -kPi},
                      ChangeCase{"MoreThanPiGoesTheOtherWay", 0.0, kPi + 0.5, -kPi + 0.5},
                      ChangeCase{"FullTurnCountsNothing", 1.0, 1.0 + kTwoPi, 0.0}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace libvela::motion
