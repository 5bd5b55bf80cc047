// Every motion reads the odometry at start before it changes anything, so an
// odometry that fails there leaves the motion not started: the next update
// starts it afresh and the motion runs to its target.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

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

using MakeMotion = std::function<std::unique_ptr<Motion>(const MotionContext&)>;

struct StartFailureCase {
  const char* name;
  MakeMotion make;
};

class MotionStartFailureTest : public ::testing::TestWithParam<StartFailureCase>, protected testing::FakeRobot {
 protected:
  MotionStartFailureTest() {
    pid_config.linear = AxisConstraints{1.0, 1.0, 0.0};
    pid_config.lateral = AxisConstraints{1.0, 1.0, 0.0};
    pid_config.angular = AxisConstraints{2.0, 4.0, 0.0};
  }

  UnifiedMotionPidConfig pid_config;
};

TEST_P(MotionStartFailureTest, FailedOdometryReadLeavesTheMotionNotStarted) {
  std::unique_ptr<Motion> motion = GetParam().make(MotionContext{drive, odometry, pid_config});
  closeTheLoop();
  odometry.failing_reads = 1;

  EXPECT_THROW(motion->start(), std::runtime_error);
  EXPECT_FALSE(motion->isFinished());
  EXPECT_TRUE(kinematics.commands.empty());

  // The first update starts the motion, which then finishes where it should.
  EXPECT_LT(testing::runToCompletion(*motion), 3000);
  EXPECT_TRUE(motion->isFinished());
}

INSTANTIATE_TEST_SUITE_P(
    Motions, MotionStartFailureTest,
    ::testing::Values(
        StartFailureCase{"Linear",
                         [](const MotionContext& context) {
                           LinearMotionConfig config;
                           config.distance_m = 0.3;
                           return std::make_unique<LinearMotion>(context, config);
                         }},
        StartFailureCase{"Diagonal",
                         [](const MotionContext& context) {
                           DiagonalMotionConfig config;
                           config.angle_rad = 0.5;
                           config.distance_m = 0.3;
                           return std::make_unique<DiagonalMotion>(context, config);
                         }},
        StartFailureCase{"Turn",
                         [](const MotionContext& context) {
                           TurnConfig config;
                           config.target_angle_rad = 1.0;
                           return std::make_unique<TurnMotion>(context, config);
                         }},
        StartFailureCase{"Arc",
                         [](const MotionContext& context) {
                           ArcMotionConfig config;
                           config.radius_m = 0.5;
                           config.arc_angle_rad = 1.0;
                           return std::make_unique<ArcMotion>(context, config);
                         }},
        StartFailureCase{"LineFollow",
                         [](const MotionContext& context) {
                           DirectionalLineFollowMotionConfig config;
                           config.heading_speed = 0.4;
                           config.distance_m = 0.3;
                           config.has_distance_target = true;
                           return std::make_unique<DirectionalLineFollowMotion>(context, config);
                         }},
        StartFailureCase{"Spline",
                         [](const MotionContext& context) {
                           SplineMotionConfig config;
                           config.waypoints_m = {{0.3, 0.0}};
                           return std::make_unique<SplineMotion>(context, config);
                         }}),
    [](const ::testing::TestParamInfo<StartFailureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace libvela::motion
