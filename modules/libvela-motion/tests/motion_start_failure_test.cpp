// Every motion reads the odometry at start before it changes anything, so an
// odometry that fails there, or a reading the motion would measure from that
// is not finite, leaves the motion not started: the next update starts it
// afresh and the motion runs to its target.

#include <functional>
#include <memory>
#include <ostream>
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

// One row per motion kind: a display name and a factory that builds the motion on the current
// test's fixture.
struct StartFailureCase {
  const char* name;
  MakeMotion make;
};

// Each helper returns a factory rather than a motion, so every test instance builds a fresh motion
// on its own fake drive and odometry.
MakeMotion linearMotion() {
  return [](const MotionContext& context) {
    LinearMotionConfig config;
    config.distance_m = 0.3;
    return std::make_unique<LinearMotion>(context, config);
  };
}

MakeMotion diagonalMotion() {
  return [](const MotionContext& context) {
    DiagonalMotionConfig config;
    config.angle_rad = 0.5;
    config.distance_m = 0.3;
    return std::make_unique<DiagonalMotion>(context, config);
  };
}

MakeMotion turnMotion() {
  return [](const MotionContext& context) {
    TurnConfig config;
    config.target_angle_rad = 1.0;
    return std::make_unique<TurnMotion>(context, config);
  };
}

MakeMotion arcMotion() {
  return [](const MotionContext& context) {
    ArcMotionConfig config;
    config.radius_m = 0.5;
    config.arc_angle_rad = 1.0;
    return std::make_unique<ArcMotion>(context, config);
  };
}

MakeMotion splineMotion() {
  return [](const MotionContext& context) {
    SplineMotionConfig config;
    config.waypoints_m = {{0.3, 0.0}};
    return std::make_unique<SplineMotion>(context, config);
  };
}

// `mode` and `has_distance_target` are captured by value, so one factory can be stored in a case
// table and run later.
MakeMotion lineFollowMotion(LineFollowCorrectionMode mode, bool has_distance_target) {
  return [mode, has_distance_target](const MotionContext& context) {
    DirectionalLineFollowMotionConfig config;
    config.heading_speed = 0.4;
    config.distance_m = 0.3;
    config.has_distance_target = has_distance_target;
    config.correction_mode = mode;
    return std::make_unique<DirectionalLineFollowMotion>(context, config);
  };
}

/// The fake robot with limits that every motion here can run on.
class RobotWithLimits : protected testing::FakeRobot {
 protected:
  RobotWithLimits() {
    pid_config.linear = AxisConstraints{1.0, 1.0, 0.0};
    pid_config.lateral = AxisConstraints{1.0, 1.0, 0.0};
    pid_config.angular = AxisConstraints{2.0, 4.0, 0.0};
  }

  UnifiedMotionPidConfig pid_config;
};

// Combines the parameter with the fake robot. `drive`, `odometry`, `kinematics`, `log` and
// `closeTheLoop` come from the robot base.
class MotionStartFailureTest : public ::testing::TestWithParam<StartFailureCase>, protected RobotWithLimits {};

// `failing_reads = 1` makes the next odometry read throw the `std::runtime_error` expected here. A
// failed `start` must leave the motion unfinished and must not send any command to the kinematics.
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

// Covers each motion kind; the line follower runs with angular correction and a distance target.
INSTANTIATE_TEST_SUITE_P(
    Motions, MotionStartFailureTest,
    ::testing::Values(StartFailureCase{"Linear", linearMotion()}, StartFailureCase{"Diagonal", diagonalMotion()},
                      StartFailureCase{"Turn", turnMotion()}, StartFailureCase{"Arc", arcMotion()},
                      StartFailureCase{"LineFollow", lineFollowMotion(LineFollowCorrectionMode::Angular, true)},
                      StartFailureCase{"Spline", splineMotion()}),
    [](const ::testing::TestParamInfo<StartFailureCase>& info) { return std::string(info.param.name); });

using testing::kInf;
using testing::kNaN;

/// A start reading spoilt on the odometry: the motion's start refuses it.
struct StartReadingCase {
  const char* name;
  MakeMotion make;
  // Arranges the odometry so the reading taken at start is not finite.
  std::function<void(testing::FakeOdometry&)> spoil;
  // The exact `std::invalid_argument` text: motion name, which reading, and the values as printed
  // (nan, inf, -inf, 0).
  std::string message;
  /// How the motion is started: start(), or startWarm where it has one.
  std::function<void(Motion&)> start = [](Motion& motion) { motion.start(); };
};

void PrintTo(const StartReadingCase& c, std::ostream* os) { *os << c.name; }

class MotionStartReadingTest : public ::testing::TestWithParam<StartReadingCase>, protected RobotWithLimits {};

// No gyro read and no command after the refusal show that `start` rejected the reading before
// touching the drive.
TEST_P(MotionStartReadingTest, NonFiniteReadingIsRefusedAndTheMotionStaysNotStarted) {
  const StartReadingCase& c = GetParam();
  std::unique_ptr<Motion> motion = c.make(MotionContext{drive, odometry, pid_config});
  closeTheLoop();
  c.spoil(odometry);

  try {
    c.start(*motion);
    // Unlike `FAIL()`, `ADD_FAILURE()` does not return, so the checks below still run when `start`
    // wrongly succeeds.
    ADD_FAILURE() << "started";
  } catch (const std::invalid_argument& error) {
    EXPECT_EQ(std::string(error.what()), c.message);
  }
  EXPECT_FALSE(motion->isFinished());
  EXPECT_EQ(log.count(testing::CallKind::ImuReadGyro), 0u);
  EXPECT_TRUE(kinematics.commands.empty());

  // The glitch has passed: the next update starts from a finite reading.
  EXPECT_LT(testing::runToCompletion(*motion), 3000);
  EXPECT_TRUE(motion->isFinished());
}

// Casts to the concrete motion type to reach `startWarm`, called here with 0.0 and 0.0. A
// reference `dynamic_cast` to the wrong type throws `std::bad_cast`, which the test does not
// catch.
template <typename Warm>
void startWarm(Motion& motion) {
  dynamic_cast<Warm&>(motion).startWarm(0.0, 0.0);
}

// The third pose field is always 0; the heading goes in the fourth.
odometry::OdometryPose poseWith(float x_m, float y_m, float heading_rad) {
  return odometry::OdometryPose{x_m, y_m, 0.0f, heading_rad};
}

void spoilPose(testing::FakeOdometry& odometry, odometry::OdometryPose pose) { odometry.pose_script = {pose}; }

// Float copies, because the pose fields are floats.
const auto kNaNf = static_cast<float>(kNaN);
const auto kInff = static_cast<float>(kInf);

// Each motion is spoilt on the reading it measures from. Turn uses `heading_script`, Arc and the
// spline's heading use `absolute_heading_script`, and the rest use a pose. Warm rows check that
// `startWarm` refuses the same readings.
INSTANTIATE_TEST_SUITE_P(
    Motions, MotionStartReadingTest,
    ::testing::Values(
        StartReadingCase{"Linear", linearMotion(),
                         [](testing::FakeOdometry& o) { spoilPose(o, poseWith(kNaNf, 0.0f, 0.0f)); },
                         "LinearMotion: start position must be finite (got x_m=nan, y_m=0)"},
        StartReadingCase{"LinearWarm", linearMotion(),
                         [](testing::FakeOdometry& o) { spoilPose(o, poseWith(0.0f, -kInff, 0.0f)); },
                         "LinearMotion: start position must be finite (got x_m=0, y_m=-inf)",
                         startWarm<LinearMotion>},
        StartReadingCase{"DiagonalPosition", diagonalMotion(),
                         [](testing::FakeOdometry& o) { spoilPose(o, poseWith(0.0f, kInff, 0.0f)); },
                         "DiagonalMotion: start position must be finite (got x_m=0, y_m=inf)"},
        // The start frame is built on the pose's heading.
        StartReadingCase{"DiagonalHeading", diagonalMotion(),
                         [](testing::FakeOdometry& o) { spoilPose(o, poseWith(0.0f, 0.0f, kNaNf)); },
                         "DiagonalMotion: start heading must be finite (got nan)"},
        StartReadingCase{"Turn", turnMotion(), [](testing::FakeOdometry& o) { o.heading_script = {kNaN}; },
                         "TurnMotion: start heading must be finite (got nan)"},
        StartReadingCase{"TurnWarm", turnMotion(), [](testing::FakeOdometry& o) { o.heading_script = {kInf}; },
                         "TurnMotion: start heading must be finite (got inf)", startWarm<TurnMotion>},
        StartReadingCase{"Arc", arcMotion(),
                         [](testing::FakeOdometry& o) { o.absolute_heading_script = {-kInf}; },
                         "ArcMotion: start heading must be finite (got -inf)"},
        StartReadingCase{"ArcWarm", arcMotion(),
                         [](testing::FakeOdometry& o) { o.absolute_heading_script = {kNaN}; },
                         "ArcMotion: start heading must be finite (got nan)", startWarm<ArcMotion>},
        StartReadingCase{"SplinePosition", splineMotion(),
                         [](testing::FakeOdometry& o) { spoilPose(o, poseWith(kNaNf, kNaNf, 0.0f)); },
                         "SplineMotion: start position must be finite (got x_m=nan, y_m=nan)"},
        StartReadingCase{"SplineHeading", splineMotion(),
                         [](testing::FakeOdometry& o) { o.absolute_heading_script = {kNaN}; },
                         "SplineMotion: start heading must be finite (got nan)"},
        // The distance is measured from the start position.
        StartReadingCase{"LineFollowDistance", lineFollowMotion(LineFollowCorrectionMode::Angular, true),
                         [](testing::FakeOdometry& o) { spoilPose(o, poseWith(kNaNf, 0.0f, 0.0f)); },
                         "DirectionalLineFollowMotion: start position must be finite (got x_m=nan, y_m=0)"},
        // The heading hold keeps the start pose's heading.
        StartReadingCase{"LineFollowHeldHeading", lineFollowMotion(LineFollowCorrectionMode::Lateral, true),
                         [](testing::FakeOdometry& o) { spoilPose(o, poseWith(0.0f, 0.0f, kNaNf)); },
                         "DirectionalLineFollowMotion: start heading must be finite (got nan)"}),
    [](const ::testing::TestParamInfo<StartReadingCase>& info) { return std::string(info.param.name); });

// Readings a motion does not measure from are not judged: the line follower
// without a distance target keeps no origin, and without a heading hold no
// heading.
TEST_F(MotionStartReadingTest, LineFollowerTakesReadingsItNeverMeasuresFrom) {
  // With angular correction and no distance target, the follower keeps neither an origin nor a
  // held heading. A pose with every field NaN must therefore be accepted, and one update must
  // command 0.4 forward, which is the configured `heading_speed`, with zero lateral and angular
  // velocity.
  std::unique_ptr<Motion> motion =
      lineFollowMotion(LineFollowCorrectionMode::Angular, false)(MotionContext{drive, odometry, pid_config});
  spoilPose(odometry, poseWith(kNaNf, kNaNf, kNaNf));

  EXPECT_NO_THROW(motion->start());
  motion->update(testing::kDt);
  testing::expectVelocity(drive.target_velocity, 0.4, 0.0, 0.0);
}

}  // namespace
}  // namespace libvela::motion
