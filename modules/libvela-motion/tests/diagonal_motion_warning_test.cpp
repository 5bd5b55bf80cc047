// The invalid-dt warning of DiagonalMotion with the logging facade switched
// on. Switching it on is process-wide and cannot be undone, so these cases
// live in their own executable, away from the tests that need it off.

#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "allocation_counter.hpp"
#include "diagonal_motion.hpp"
#include "drive.hpp"
#include "fake_platform.hpp"
#include "log_capture.hpp"
#include "log_facade.hpp"

namespace {

namespace fakes = libvela::testing;
namespace foundation = libvela::foundation;
using libvela::motion::DiagonalMotion;
using libvela::motion::DiagonalMotionConfig;

// Drives DiagonalMotion with logging switched on and checks what its invalid-dt warning writes.
// The fixture builds and starts a motion on the fake robot, then empties the fake call log, so
// each test sees only the calls its own updates make. Each test first sets the log level for the
// motion's source file: at Warn, an update with a zero, negative, NaN or infinite dt must write
// exactly one line and make no other change. At Error, the same update must neither allocate nor
// write. At Trace, valid cycles and every update after the motion finishes must stay silent.
constexpr const char* kSourceFile = "diagonal_motion.cpp";

class DiagonalMotionWarningTest : public ::testing::Test, protected fakes::FakeRobot {
 protected:
  // Logging is switched on before the motion exists, so the motion is built and started with
  // logging already enabled. Reserving the call log lets later fake calls be recorded without
  // allocating while an AllocationCounter is active, and the clear drops the calls that start
  // made.
  DiagonalMotionWarningTest() {
    foundation::enableLogging();
    pid_config.linear = {1.0, 1.0, 0.0};
    DiagonalMotionConfig config;
    config.angle_rad = 0.5;
    config.distance_m = 1.0;
    motion = std::make_unique<DiagonalMotion>(libvela::motion::MotionContext{drive, odometry, pid_config}, config);
    motion->start();
    log.calls.reserve(64);
    log.clear();
  }

  fakes::ScopedLogCapture capture;
  libvela::motion::UnifiedMotionPidConfig pid_config;
  std::unique_ptr<DiagonalMotion> motion;
};

struct WarningCase {
  const char* name;
  double dt;
  const char* line;
};

class DiagonalMotionInvalidDtTest : public DiagonalMotionWarningTest,
                                    public ::testing::WithParamInterface<WarningCase> {};

TEST_P(DiagonalMotionInvalidDtTest, WarnsOnceAndTouchesNothing) {
  const WarningCase& c = GetParam();
  // Warn is the least severe level that lets the warning through for this file, so the test sees
  // exactly the one line.
  foundation::setFileLogLevel(kSourceFile, foundation::LogLevel::Warn);
  // The 9 m/s velocity is a marker: any command from the update would overwrite it, and the later
  // check on vx_mps would then fail.
  drive.setVelocity(libvela::drive::ChassisVelocity{9.0, 9.0, 9.0});

  motion->update(c.dt);

  // The dt is printed with six decimals and followed by the unit "s", so NaN and infinity appear
  // as "nans" and "infs".
  EXPECT_EQ(capture.lines(), std::string(c.line) + "\n");
  EXPECT_TRUE(log.calls.empty());
  EXPECT_EQ(drive.target_velocity.vx_mps, 9.0);
  EXPECT_TRUE(motion->getTelemetry().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Dt, DiagonalMotionInvalidDtTest,
    ::testing::Values(
        WarningCase{"Zero", 0.0, "warning|DiagonalMotion::update called with invalid dt=0.000000s (must be > 0)"},
        WarningCase{"Negative", -0.25,
                    "warning|DiagonalMotion::update called with invalid dt=-0.250000s (must be > 0)"},
        WarningCase{"NotANumber", std::numeric_limits<double>::quiet_NaN(),
                    "warning|DiagonalMotion::update called with invalid dt=nans (must be > 0)"},
        WarningCase{"Infinite", std::numeric_limits<double>::infinity(),
                    "warning|DiagonalMotion::update called with invalid dt=infs (must be > 0)"}),
    [](const ::testing::TestParamInfo<WarningCase>& info) { return std::string(info.param.name); });

TEST_F(DiagonalMotionWarningTest, FilteredWarningIsNeitherFormattedNorWritten) {
  // Error is stricter than the warning, so the message is filtered out for this file.
  foundation::setFileLogLevel(kSourceFile, foundation::LogLevel::Error);

  // The counter covers only the update, so a zero count shows that the filtered message was never
  // formatted into a string.
  fakes::AllocationCounter counter;
  motion->update(0.0);
  const std::size_t allocations = counter.allocations();

  EXPECT_EQ(allocations, 0u);
  EXPECT_TRUE(capture.lines().empty());
}

TEST_F(DiagonalMotionWarningTest, FinishedMotionAndValidCyclesStaySilent) {
  // Trace lets every level through, so an empty capture means the code logged nothing at all.
  foundation::setFileLogLevel(kSourceFile, foundation::LogLevel::Trace);

  motion->update(0.02);
  EXPECT_TRUE(capture.lines().empty());

  // A motion within tolerance and at rest completes, then holds without warning.
  pid_config.distance_tolerance_m = 2.0;
  motion->update(0.02);
  ASSERT_TRUE(motion->isFinished());
  // Once finished, the motion accepts zero, negative and NaN dt values without logging anything,
  // even at Trace.
  motion->update(0.0);
  motion->update(-1.0);
  motion->update(std::numeric_limits<double>::quiet_NaN());
  EXPECT_TRUE(capture.lines().empty());
}

}  // namespace
