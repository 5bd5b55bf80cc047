// The module-wide facade behind the free functions. Its switches only ever
// go one way, so the whole life cycle is one test in its own executable.

#include <utility>

#include <gtest/gtest.h>

#include "log_capture.hpp"
#include "log_facade.hpp"

namespace libvela::foundation {
namespace {

constexpr const char* kFile = "/work/modules/libvela-motion/src/linear_motion.cpp";

TEST(ModuleLogFacadeTest, SilentAtLoadThenFilteredWhenEnabledThenSilentAfterShutdown) {
  static bool ran = false;
  if (std::exchange(ran, true)) {
    GTEST_SKIP() << "the facade's switches only go one way: once per process";
  }
  testing::ScopedLogCapture capture;

  for (int level = 0; level <= 6; ++level) {
    EXPECT_FALSE(shouldLogForFile(static_cast<LogLevel>(level), kFile)) << level;
    logForFile(static_cast<LogLevel>(level), kFile, "dropped at load");
  }
  EXPECT_TRUE(capture.sink->messages.empty());

  enableLogging();
  EXPECT_FALSE(shouldLogForFile(LogLevel::Debug, kFile));
  EXPECT_TRUE(shouldLogForFile(LogLevel::Info, kFile));

  // The free setters and moduleLogFacade() reach the same facade.
  setDefaultLogLevel(LogLevel::Error);
  EXPECT_FALSE(moduleLogFacade().shouldLog(LogLevel::Warn, "other.cpp"));
  addLogPattern("libvela-motion", LogLevel::Debug);
  EXPECT_TRUE(shouldLogForFile(LogLevel::Debug, kFile));
  setFileLogLevel("linear_motion.cpp", LogLevel::Critical);
  EXPECT_FALSE(shouldLogForFile(LogLevel::Error, kFile));
  moduleLogFacade().setFileLevel("linear_motion.cpp", LogLevel::Warn);
  ASSERT_TRUE(shouldLogForFile(LogLevel::Warn, kFile));

  logForFile(LogLevel::Warn, kFile, "written");
  ASSERT_EQ(capture.sink->messages.size(), 1u);
  EXPECT_EQ(capture.sink->messages[0].text, "written");
  EXPECT_EQ(capture.sink->messages[0].level, spdlog::level::warn);

  shutdownLogging();
  EXPECT_FALSE(shouldLogForFile(LogLevel::Critical, kFile));
  logForFile(LogLevel::Critical, kFile, "dropped after shutdown");
  EXPECT_EQ(capture.sink->messages.size(), 1u);
}

}  // namespace
}  // namespace libvela::foundation
