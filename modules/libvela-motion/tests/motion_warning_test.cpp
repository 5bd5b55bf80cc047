// The warning pattern: ask the module's facade first, format only on a yes.
// It uses the module-wide facade, whose switches only go one way, so the
// whole life cycle is one test in its own executable.

#include "motion_warning.hpp"

#include <utility>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "log_capture.hpp"
#include "log_facade.hpp"

namespace {

int g_formatted = 0;

/// A dt that counts how often it is formatted.
struct CountedDt {
  double seconds;
};

}  // namespace

template <>
struct fmt::formatter<CountedDt> : fmt::formatter<double> {
  template <typename FormatContext>
  auto format(const CountedDt& dt, FormatContext& ctx) const {
    ++g_formatted;
    return fmt::formatter<double>::format(dt.seconds, ctx);
  }
};

namespace libvela::motion {
namespace {

constexpr const char* kMotionFile = "/work/modules/libvela-motion/src/linear_motion.cpp";

void warnInvalidDt(const char* file) {
  warnFromFile(file, "LinearMotion::update called with invalid dt={:.6f}s (must be > 0)", CountedDt{0.0});
}

TEST(MotionWarningTest, FormatsOnlyWhenTheFacadeLetsTheWarningThrough) {
  static bool ran = false;
  if (std::exchange(ran, true)) {
    GTEST_SKIP() << "the facade's switches only go one way: once per process";
  }
  testing::ScopedLogCapture capture;

  warnInvalidDt(kMotionFile);  // facade not enabled
  EXPECT_EQ(g_formatted, 0);

  foundation::enableLogging();
  foundation::setFileLogLevel("linear_motion.cpp", foundation::LogLevel::Error);
  warnInvalidDt(kMotionFile);  // filtered by its file level
  EXPECT_EQ(g_formatted, 0);
  EXPECT_TRUE(capture.sink->messages.empty());

  foundation::setFileLogLevel("linear_motion.cpp", foundation::LogLevel::Warn);
  warnInvalidDt(kMotionFile);
  EXPECT_EQ(g_formatted, 1);
  ASSERT_EQ(capture.sink->messages.size(), 1u);
  EXPECT_EQ(capture.sink->messages[0].level, spdlog::level::warn);
  EXPECT_EQ(capture.sink->messages[0].text, "LinearMotion::update called with invalid dt=0.000000s (must be > 0)");

  foundation::shutdownLogging();
  warnInvalidDt(kMotionFile);
  EXPECT_EQ(g_formatted, 1);
  EXPECT_EQ(capture.sink->messages.size(), 1u);
}

}  // namespace
}  // namespace libvela::motion
