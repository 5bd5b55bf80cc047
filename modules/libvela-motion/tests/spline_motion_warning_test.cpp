// The warnings of SplineMotion with the logging facade switched on.
// Switching it on is process-wide and cannot be undone, so these cases live
// in their own executable, away from the tests that need it off.

#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "drive.hpp"
#include "fake_platform.hpp"
#include "log_capture.hpp"
#include "log_facade.hpp"
#include "spline_motion.hpp"

namespace {

namespace fakes = libvela::testing;
namespace foundation = libvela::foundation;
using libvela::motion::SplineMotion;
using libvela::motion::SplineMotionConfig;

// Tests the warnings SplineMotion writes through the logging facade, using the fake robot's drive,
// odometry and call log plus a scoped capture of the written lines. Each case starts a
// one-waypoint spline motion, raises or lowers the per-file log level for the motion's source,
// calls update and compares the captured text. Invalid time steps must produce a single warning
// and leave both the drive log and telemetry untouched. The cross-track warning is checked to
// appear at most once per start, even when the level filter drops it.
constexpr const char* kSourceFile = "spline_motion.cpp";

class SplineMotionWarningTest : public ::testing::Test, protected fakes::FakeRobot {
 protected:
  SplineMotionWarningTest() {
    // Logging must be switched on before the motion exists, since the facade writes nothing while
    // off.
    foundation::enableLogging();
    pid_config.linear = {1.0, 1.0, 0.0};
    SplineMotionConfig config;
    config.waypoints_m = {{1.0, 0.0}};
    motion = std::make_unique<SplineMotion>(libvela::motion::MotionContext{drive, odometry, pid_config}, config);
    motion->start();
    // Calls made by start are cleared so each test sees only what its own update calls do.
    log.clear();
  }

  // Holds every line the facade writes during the test; lines() returns them joined, each ending
  // in a newline.
  fakes::ScopedLogCapture capture;
  libvela::motion::UnifiedMotionPidConfig pid_config;
  std::unique_ptr<SplineMotion> motion;
};

struct InvalidDtCase {
  const char* name;
  double dt;
  const char* line;
};

class SplineMotionInvalidDtTest : public SplineMotionWarningTest,
                                  public ::testing::WithParamInterface<InvalidDtCase> {};

TEST_P(SplineMotionInvalidDtTest, WarnsAndTouchesNothing) {
  const InvalidDtCase& c = GetParam();
  // Only this source file's level is raised to Warn, so the warning passes the filter.
  foundation::setFileLogLevel(kSourceFile, foundation::LogLevel::Warn);

  motion->update(c.dt);

  // Exactly one line is expected; the dt is printed with six decimals, while NaN and infinity
  // print as the bare words shown in the cases.
  EXPECT_EQ(capture.lines(), std::string(c.line) + "\n");
  EXPECT_TRUE(log.calls.empty());
  // No telemetry record means update returned before doing any path work.
  EXPECT_TRUE(motion->getTelemetry().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Dt, SplineMotionInvalidDtTest,
    ::testing::Values(InvalidDtCase{"Zero", 0.0, "warning|SplineMotion::update called with invalid dt=0.000000s"},
                      InvalidDtCase{"Negative", -0.25,
                                    "warning|SplineMotion::update called with invalid dt=-0.250000s"},
                      InvalidDtCase{"NotANumber", std::numeric_limits<double>::quiet_NaN(),
                                    "warning|SplineMotion::update called with invalid dt=nans"},
                      InvalidDtCase{"Infinite", std::numeric_limits<double>::infinity(),
                                    "warning|SplineMotion::update called with invalid dt=infs"}),
    [](const ::testing::TestParamInfo<InvalidDtCase>& info) { return std::string(info.param.name); });

TEST_F(SplineMotionWarningTest, CrossTrackWarningIsWrittenOncePerStart) {
  foundation::setFileLogLevel(kSourceFile, foundation::LogLevel::Warn);
  odometry.pose = {0.0f, 0.25f, 0.0f, 0.0f};  // a quarter metre left of the path's start

  // Five cycles of 0.02 s each run with the pose unchanged, so the error exceeds the threshold on
  // every cycle.
  for (int cycle = 0; cycle < 5; ++cycle) {
    motion->update(0.02);
  }

  // One line for all five cycles; the error and the arc position s are printed to three decimals.
  EXPECT_EQ(capture.lines(), "warning|SplineMotion: cross-track error 0.250 m exceeds threshold at s=0.000/1.000 m\n");
  // The warning is written once, but every telemetry record still flags the excess.
  for (const auto& record : motion->getTelemetry()) {
    EXPECT_TRUE(record.cross_track_exceeded);
  }
}

// The warning counts as given even when the filter held it back.
TEST_F(SplineMotionWarningTest, FilteredCrossTrackWarningIsNotWrittenLater) {
  // At level Error the first cycle's warning is dropped by the filter.
  foundation::setFileLogLevel(kSourceFile, foundation::LogLevel::Error);
  odometry.pose = {0.0f, -0.5f, 0.0f, 0.0f};
  motion->update(0.02);

  foundation::setFileLogLevel(kSourceFile, foundation::LogLevel::Warn);
  for (int cycle = 0; cycle < 3; ++cycle) {
    motion->update(0.02);
  }

  // Raising the level back to Warn does not bring the warning back on later cycles.
  EXPECT_TRUE(capture.lines().empty());
  // Four updates give four records: one filtered cycle plus three unfiltered ones.
  EXPECT_EQ(motion->getTelemetry().size(), 4u);
  EXPECT_TRUE(motion->getTelemetry().back().cross_track_exceeded);
}

}  // namespace
