// The invalid-dt warning of DirectionalLineFollowMotion with the logging
// facade switched on. Switching it on is process-wide and cannot be undone,
// so these cases live in their own executable.

#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "allocation_counter.hpp"
#include "directional_line_follow_motion.hpp"
#include "drive.hpp"
#include "fake_platform.hpp"
#include "log_capture.hpp"
#include "log_facade.hpp"

namespace {

namespace fakes = libvela::testing;
namespace foundation = libvela::foundation;
using libvela::motion::DirectionalLineFollowMotion;
using libvela::motion::DirectionalLineFollowMotionConfig;

// Source file name passed to setFileLogLevel, so each test's level applies to the motion's own
// warnings and leaves other files' levels alone.
constexpr const char* kSourceFile = "directional_line_follow_motion.cpp";

class LineFollowWarningTest : public ::testing::Test, protected fakes::FakeRobot {
 protected:
  // Each test gets a fresh motion with a 0.5 m distance target. The valid-cycle test reaches that
  // target by moving the fake pose to x = 0.5.
  LineFollowWarningTest() {
    // Called in every fixture, so each test runs with logging on whatever order the tests run in.
    foundation::enableLogging();
    DirectionalLineFollowMotionConfig config;
    config.has_distance_target = true;
    config.distance_m = 0.5;
    motion = std::make_unique<DirectionalLineFollowMotion>(libvela::motion::MotionContext{drive, odometry, pid_config},
                                                           config);
    // Reserved up front so that recording a handful of fake calls never grows the vector.
    // Otherwise growth inside the counted window of the allocation test would show up as an
    // allocation.
    log.calls.reserve(64);
  }

  fakes::ScopedLogCapture capture;
  libvela::motion::UnifiedMotionPidConfig pid_config;
  std::unique_ptr<DirectionalLineFollowMotion> motion;
};

// One invalid dt and the exact line it must produce. The name is used only as the test-name
// suffix.
struct WarningCase {
  const char* name;
  double dt;
  const char* line;
};

class LineFollowInvalidDtTest : public LineFollowWarningTest, public ::testing::WithParamInterface<WarningCase> {};

// On a new motion the update starts it first, then warns.
TEST_P(LineFollowInvalidDtTest, StartsThenWarnsOnceAndCommandsNothing) {
  const WarningCase& c = GetParam();
  foundation::setFileLogLevel(kSourceFile, foundation::LogLevel::Warn);

  // The motion has not been started, so this update starts it: the pose read below comes from that
  // start, not from the control step.
  motion->update(c.dt);

  // Exactly one line with its newline. The dt is printed with six decimals, and NaN and infinity
  // print as "nan" and "inf" before the unit.
  EXPECT_EQ(capture.lines(), std::string(c.line) + "\n");
  // The only recorded call is the start's pose read: the invalid cycle commands the drive nothing.
  EXPECT_EQ(log.kinds(), std::vector<fakes::CallKind>{fakes::CallKind::OdometryGetPose});
  EXPECT_TRUE(motion->getTelemetry().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Dt, LineFollowInvalidDtTest,
    ::testing::Values(
        WarningCase{"Zero", 0.0,
                    "warning|DirectionalLineFollowMotion::update called with invalid dt=0.000000s (must be > 0)"},
        WarningCase{"Negative", -0.25,
                    "warning|DirectionalLineFollowMotion::update called with invalid dt=-0.250000s (must be > 0)"},
        WarningCase{"NotANumber", std::numeric_limits<double>::quiet_NaN(),
                    "warning|DirectionalLineFollowMotion::update called with invalid dt=nans (must be > 0)"},
        WarningCase{"Infinite", std::numeric_limits<double>::infinity(),
                    "warning|DirectionalLineFollowMotion::update called with invalid dt=infs (must be > 0)"}),
    [](const ::testing::TestParamInfo<WarningCase>& info) { return std::string(info.param.name); });

TEST_F(LineFollowWarningTest, FilteredWarningIsNeitherFormattedNorWritten) {
  foundation::setFileLogLevel(kSourceFile, foundation::LogLevel::Error);
  // Started before the counter exists, so only the invalid update's own work is counted.
  motion->start();

  fakes::AllocationCounter counter;
  motion->update(0.0);
  // Read straight after the update so that the checks below, which may allocate, are not counted.
  const std::size_t allocations = counter.allocations();

  EXPECT_EQ(allocations, 0u);
  EXPECT_TRUE(capture.lines().empty());
}

TEST_F(LineFollowWarningTest, ValidCyclesAndTheFinishedMotionStaySilent) {
  // Trace is the most verbose level, so silence here cannot be put down to filtering.
  foundation::setFileLogLevel(kSourceFile, foundation::LogLevel::Trace);

  motion->update(0.02);
  // Pose now sits on the 0.5 m target, so the next valid cycle finishes the motion.
  odometry.pose.x_m = 0.5f;
  motion->update(0.02);
  ASSERT_TRUE(motion->isFinished());
  // Invalid dt on a finished motion must not warn either.
  motion->update(0.0);
  motion->update(-1.0);
  EXPECT_TRUE(capture.lines().empty());
}

}  // namespace
