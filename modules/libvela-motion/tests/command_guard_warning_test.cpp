// The warning of a command refused on its way to the drive, with the logging
// facade switched on: once per start, from the motion's own source file; the
// turn and the arc stay silent. Switching the facade on is process-wide and
// cannot be undone, so these cases live in their own executable.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "arc_motion.hpp"
#include "diagonal_motion.hpp"
#include "directional_line_follow_motion.hpp"
#include "fake_platform.hpp"
#include "linear_motion.hpp"
#include "log_capture.hpp"
#include "log_facade.hpp"
#include "motion_test_support.hpp"
#include "spline_motion.hpp"
#include "turn_motion.hpp"

namespace libvela::motion {
namespace {

using testing::kDt;
using testing::kInf;
using testing::kNaN;

const std::string kStopping = " is not finite; stopping for this cycle instead";

class CommandGuardWarningTest : public ::testing::Test, protected testing::FakeRobot {
 protected:
  CommandGuardWarningTest() {
    foundation::enableLogging();
    tuning.linear = AxisConstraints{0.5, 1.0, 0.0};
    tuning.angular = AxisConstraints{2.0, 4.0, 0.0};
  }

  /// After start: the base stands off its heading and saturates, and the
  /// derating factor is NaN, so the second cycle's speed is NaN.
  void spoilTheDerating() {
    odometry.heading = 0.2;
    odometry.absolute_heading = 0.2;
    kinematics.saturated = true;
    tuning.saturation_derating_factor = kNaN;
  }

  void updateTimes(Motion& motion, int cycles) {
    for (int cycle = 0; cycle < cycles; ++cycle) {
      motion.update(kDt);
    }
  }

  testing::ScopedLogCapture capture;
  UnifiedMotionPidConfig tuning;
  MotionContext context{drive, odometry, tuning};
};

TEST_F(CommandGuardWarningTest, LinearMotionWarnsOncePerStart) {
  LinearMotionConfig config;
  config.distance_m = 1.0;
  LinearMotion motion(context, config);
  motion.setOmegaOverride(0.5);  // a turn rate that shows in the text as given
  motion.start();
  spoilTheDerating();

  updateTimes(motion, 6);
  const std::string line = "warning|LinearMotion: command vx=nan vy=0 wz=0.5" + kStopping + "\n";
  EXPECT_EQ(capture.lines(), line);

  motion.startWarm(0.0, 0.0);
  updateTimes(motion, 6);
  EXPECT_EQ(capture.lines(), line + line);
}

bool isGuardWarning(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0 && text.size() > kStopping.size() &&
         text.compare(text.size() - kStopping.size(), kStopping.size(), kStopping) == 0;
}

TEST_F(CommandGuardWarningTest, LineFollowMotionWarnsOnce) {
  tuning.lateral.max_velocity = 1e308;  // finite, but twice it is not
  DirectionalLineFollowMotionConfig config;
  config.strafe_speed = 2.0;
  DirectionalLineFollowMotion follow(context, config);

  updateTimes(follow, 3);

  EXPECT_EQ(capture.lines(), "warning|DirectionalLineFollowMotion: command vx=0 vy=inf wz=0" + kStopping + "\n");
  EXPECT_EQ(follow.getTelemetry().back().cmd_vy_mps, 0.0);
}

TEST_F(CommandGuardWarningTest, DiagonalAndSplineMotionsWarnOnceNamingThemselves) {
  DiagonalMotionConfig diagonal_config;
  diagonal_config.distance_m = 1.0;
  DiagonalMotion diagonal(context, diagonal_config);
  SplineMotionConfig spline_config;
  spline_config.waypoints_m = {{1.0, 0.0}};
  SplineMotion spline(context, spline_config);
  diagonal.start();
  spline.start();
  spoilTheDerating();

  updateTimes(diagonal, 6);
  updateTimes(spline, 6);

  ASSERT_EQ(capture.sink->messages.size(), 2u) << capture.lines();
  EXPECT_TRUE(isGuardWarning(capture.sink->messages[0].text, "DiagonalMotion: command vx=nan vy=nan wz="))
      << capture.lines();
  EXPECT_TRUE(isGuardWarning(capture.sink->messages[1].text, "SplineMotion: command vx=nan vy=nan wz="))
      << capture.lines();
}

TEST_F(CommandGuardWarningTest, TurnAndArcMotionsStopSilently) {
  TurnConfig turn_config;
  turn_config.target_angle_rad = 1.5;
  turn_config.kS = 0.1;
  TurnMotion turn(context, turn_config);
  // The arc holds its start with an infinite gain: inf × 0 on every cycle.
  tuning.heading.kp = kInf;
  ArcMotion arc(context, ArcMotionConfig{});
  turn.start();
  arc.start();
  odometry.heading = 0.2;  // the turn has turned; the arc's heading is read absolute
  tuning.angle_tolerance_rad = kNaN;

  updateTimes(turn, 3);
  updateTimes(arc, 3);

  EXPECT_EQ(kinematics.commands.size(), 6u);
  testing::expectVelocity(drive.target_velocity, 0.0, 0.0, 0.0);
  EXPECT_TRUE(capture.lines().empty()) << capture.lines();
}

}  // namespace
}  // namespace libvela::motion
