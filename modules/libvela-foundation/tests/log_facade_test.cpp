// The facade's filter and writer, each case on a LogFacade of its own so no
// state leaks between tests (the module-wide facade has its own executable).

#include "log_facade.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "log_capture.hpp"

namespace libvela::foundation {
namespace {

using testing::ScopedLogCapture;

// Every enumerator, Off included, for loops whose rule must hold at each level.
constexpr LogLevel kAllLevels[] = {LogLevel::Trace, LogLevel::Debug,    LogLevel::Info, LogLevel::Warn,
                                   LogLevel::Error, LogLevel::Critical, LogLevel::Off};

// A new facade is not enabled, so nothing passes even with a logger installed. log() writes
// nothing either, since it checks the same writability.
TEST(LogFacadeTest, AtLoadNothingPassesAndNothingIsWritten) {
  ScopedLogCapture capture;
  LogFacade facade;
  for (const LogLevel level : kAllLevels) {
    EXPECT_FALSE(facade.shouldLog(level, "src/linear_motion.cpp"));
    EXPECT_FALSE(facade.shouldLog(level, nullptr));
    facade.log(level, "src/linear_motion.cpp", "dropped");
  }
  EXPECT_TRUE(capture.sink->messages.empty());
}

TEST(LogFacadeTest, ShutDownStopsEverythingThoughStillEnabled) {
  ScopedLogCapture capture;
  LogFacade facade;
  facade.enable();
  facade.setDefaultLevel(LogLevel::Trace);
  // The Trace default makes Critical pass first, so the false answers that follow come from
  // shutdown alone.
  ASSERT_TRUE(facade.shouldLog(LogLevel::Critical, "a.cpp"));

  facade.shutdown();
  for (const LogLevel level : kAllLevels) {
    EXPECT_FALSE(facade.shouldLog(level, "a.cpp"));
    facade.log(level, "a.cpp", "dropped");
  }
  facade.enable();
  // shutdown wins over enable in either order; enabling again afterwards restores nothing.
  EXPECT_FALSE(facade.shouldLog(LogLevel::Critical, "a.cpp"));
  EXPECT_TRUE(capture.sink->messages.empty());
}

// The capture is made first so its destructor reinstates the earlier logger after this test nulls
// it; the log() call must just return.
TEST(LogFacadeTest, WithoutDefaultLoggerNothingPasses) {
  ScopedLogCapture capture;  // restores the default logger afterwards
  spdlog::set_default_logger(nullptr);
  LogFacade facade;
  facade.enable();
  EXPECT_FALSE(facade.shouldLog(LogLevel::Critical, "a.cpp"));
  facade.log(LogLevel::Critical, "a.cpp", "no logger to write to");
}

TEST(LogFacadeTest, LogWritesTheViewAtTheMappedLevelWithoutConsultingThresholds) {
  ScopedLogCapture capture;
  LogFacade facade;
  facade.enable();
  // The Off default stops shouldLog() below Off, yet log() still writes both messages.
  facade.setDefaultLevel(LogLevel::Off);  // log() is not filtered; only shouldLog() is

  const std::string buffer = "dt={:.6f} kept, tail cut";
  // The view covers the first 14 characters only, and its braces reach the sink verbatim because
  // log() does no formatting.
  facade.log(LogLevel::Warn, "src/linear_motion.cpp", std::string_view(buffer).substr(0, 14));
  // A null file is accepted, since log() ignores the file argument.
  facade.log(LogLevel::Error, nullptr, "second");

  ASSERT_EQ(capture.sink->messages.size(), 2u);
  EXPECT_EQ(capture.sink->messages[0].level, spdlog::level::warn);
  EXPECT_EQ(capture.sink->messages[0].text, "dt={:.6f} kept");
  EXPECT_EQ(capture.sink->messages[1].level, spdlog::level::err);
  EXPECT_EQ(capture.sink->messages[1].text, "second");
}

// Threshold selection: file levels by base name, then patterns in order on
// the whole path, then the default.
struct ThresholdCase {
  const char* name;
  // Each entry goes through setFileLevel in order, so a repeated base name keeps the later level.
  std::vector<std::pair<std::string, LogLevel>> file_levels;
  std::vector<std::pair<std::string, LogLevel>> patterns;
  // Left empty, the facade keeps its Info default.
  std::optional<LogLevel> default_level;
  const char* path;
  LogLevel level;
  bool expected;
};

class LogFacadeThresholdTest : public ::testing::TestWithParam<ThresholdCase> {};

// The order across the three kinds of setting does not matter, since shouldLog consults all of
// them at the moment of the query.
TEST_P(LogFacadeThresholdTest, AnswersByTheSelectedThreshold) {
  const ThresholdCase& c = GetParam();
  LogFacade facade;
  facade.enable();
  for (const auto& [base_name, level] : c.file_levels) {
    facade.setFileLevel(base_name, level);
  }
  for (const auto& [pattern, level] : c.patterns) {
    facade.addPattern(pattern, level);
  }
  if (c.default_level) {
    facade.setDefaultLevel(*c.default_level);
  }
  EXPECT_EQ(facade.shouldLog(c.level, c.path), c.expected);
}

// Its base name is linear_motion.cpp, and the path contains both libvela-motion and motion as
// substrings.
constexpr const char* kMotionPath = "/work/modules/libvela-motion/src/linear_motion.cpp";

// A base-name entry wins over any pattern, stricter or looser. Keys holding a directory part never
// match, since only the base name is looked up. The empty pattern occurs in every path, the null
// one included. Values outside Trace..Off are compared as integers, so 7 passes an Off threshold
// and -1 fails a Trace one.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogFacadeThresholdTest,
    ::testing::Values(
        ThresholdCase{"DefaultInfoStopsDebug", {}, {}, {}, kMotionPath, LogLevel::Debug, false},
        ThresholdCase{"DefaultInfoPassesInfo", {}, {}, {}, kMotionPath, LogLevel::Info, true},
        ThresholdCase{"DefaultInfoPassesWarn", {}, {}, {}, kMotionPath, LogLevel::Warn, true},
        ThresholdCase{"DefaultCanBeChanged", {}, {}, LogLevel::Error, kMotionPath, LogLevel::Warn, false},
        ThresholdCase{"BaseNameBeatsStricterPattern", {{"linear_motion.cpp", LogLevel::Trace}},
                      {{"libvela-motion", LogLevel::Off}}, {}, kMotionPath, LogLevel::Debug, true},
        ThresholdCase{"BaseNameBeatsLooserPattern", {{"linear_motion.cpp", LogLevel::Error}},
                      {{"libvela-motion", LogLevel::Trace}}, {}, kMotionPath, LogLevel::Warn, false},
        ThresholdCase{"BaseNameIsCaseSensitive", {{"Linear_Motion.cpp", LogLevel::Off}}, {}, {}, kMotionPath,
                      LogLevel::Warn, true},
        ThresholdCase{"BaseNameIncludesExtension", {{"linear_motion", LogLevel::Off}}, {}, {}, kMotionPath,
                      LogLevel::Warn, true},
        ThresholdCase{"LaterFileLevelReplacesEarlier",
                      {{"linear_motion.cpp", LogLevel::Off}, {"linear_motion.cpp", LogLevel::Debug}}, {}, {},
                      kMotionPath, LogLevel::Debug, true},
        ThresholdCase{"FirstPatternWinsStrict", {}, {{"motion", LogLevel::Error}, {"linear", LogLevel::Trace}}, {},
                      kMotionPath, LogLevel::Warn, false},
        ThresholdCase{"FirstPatternWinsLoose", {}, {{"linear", LogLevel::Trace}, {"motion", LogLevel::Error}}, {},
                      kMotionPath, LogLevel::Warn, true},
        ThresholdCase{"PatternThatDoesNotOccurFallsToDefault", {}, {{"turn_motion", LogLevel::Off}},
                      LogLevel::Debug, kMotionPath, LogLevel::Debug, true},
        ThresholdCase{"DirectoryNameWorksAsPattern", {}, {{"libvela-motion/src/", LogLevel::Error}}, {}, kMotionPath,
                      LogLevel::Warn, false},
        ThresholdCase{"EmptyPatternMatchesEveryPath", {}, {{"", LogLevel::Error}}, {}, kMotionPath, LogLevel::Warn,
                      false},
        ThresholdCase{"KeyWithDirectoryPartNeverMatches", {{"src/linear_motion.cpp", LogLevel::Off}}, {}, {},
                      kMotionPath, LogLevel::Warn, true},
        ThresholdCase{"BackslashSeparatesBaseName", {{"linear_motion.cpp", LogLevel::Off}}, {}, {},
                      "C:\\vela\\src\\linear_motion.cpp", LogLevel::Warn, false},
        ThresholdCase{"LastSeparatorOfEitherKindBackslashLast", {{"linear_motion.cpp", LogLevel::Off}}, {}, {},
                      "/vela/src\\linear_motion.cpp", LogLevel::Warn, false},
        ThresholdCase{"LastSeparatorOfEitherKindSlashLast", {{"linear_motion.cpp", LogLevel::Off}}, {}, {},
                      "C:\\vela\\src/linear_motion.cpp", LogLevel::Warn, false},
        ThresholdCase{"SameBaseNameUnderOtherDirectoryShares", {{"linear_motion.cpp", LogLevel::Off}}, {}, {},
                      "/elsewhere/linear_motion.cpp", LogLevel::Warn, false},
        ThresholdCase{"PathWithoutSeparatorIsItsBaseName", {{"linear_motion.cpp", LogLevel::Off}}, {}, {},
                      "linear_motion.cpp", LogLevel::Warn, false},
        ThresholdCase{"PathEndingInSeparatorHasEmptyBaseName", {{"", LogLevel::Off}}, {}, {}, "/vela/src/",
                      LogLevel::Warn, false},
        ThresholdCase{"NullFileIsTheEmptyPathForFileLevels", {{"", LogLevel::Off}}, {}, {}, nullptr, LogLevel::Warn,
                      false},
        ThresholdCase{"NullFileIsTheEmptyPathForPatterns", {}, {{"", LogLevel::Off}}, {}, nullptr, LogLevel::Warn,
                      false},
        ThresholdCase{"NullFileMatchesNoNonEmptyPattern", {}, {{"src", LogLevel::Off}}, {}, nullptr, LogLevel::Warn,
                      true},
        ThresholdCase{"OffStopsCritical", {}, {}, LogLevel::Off, kMotionPath, LogLevel::Critical, false},
        ThresholdCase{"OffFileLevelStopsCritical", {{"linear_motion.cpp", LogLevel::Off}}, {}, {}, kMotionPath,
                      LogLevel::Critical, false},
        // The filter compares raw integers: out-of-range levels are not Info here.
        ThresholdCase{"RawLevelSevenPassesOff", {}, {}, LogLevel::Off, kMotionPath, static_cast<LogLevel>(7), true},
        ThresholdCase{"RawLevelMinusOneBelowTrace", {}, {}, LogLevel::Trace, kMotionPath, static_cast<LogLevel>(-1),
                      false}),
    [](const ::testing::TestParamInfo<ThresholdCase>& info) { return std::string(info.param.name); });

// At threshold Off only Off itself passes, since 6 >= 6; Critical at 5 is stopped.
TEST(LogFacadeTest, OffThresholdStopsEveryLevelUpToCritical) {
  LogFacade facade;
  facade.enable();
  facade.setDefaultLevel(LogLevel::Off);
  for (const LogLevel level : kAllLevels) {
    // On failure the raw level is printed.
    EXPECT_EQ(facade.shouldLog(level, kMotionPath), level == LogLevel::Off) << static_cast<int>(level);
  }
}

// level is a plain int so that out-of-range values can be listed.
struct SpdlogLevelCase {
  int level;
  spdlog::level::level_enum expected;
};

void PrintTo(const SpdlogLevelCase& c, std::ostream* out) { *out << "level " << c.level; }

class ToSpdlogLevelTest : public ::testing::TestWithParam<SpdlogLevelCase> {};

// The cast lets 7 and -1 reach the switch; both fall through to info.
TEST_P(ToSpdlogLevelTest, MapsInLibraryOrderAndOthersToInfo) {
  EXPECT_EQ(toSpdlogLevel(static_cast<LogLevel>(GetParam().level)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Levels, ToSpdlogLevelTest,
                         ::testing::Values(SpdlogLevelCase{0, spdlog::level::trace},
                                           SpdlogLevelCase{1, spdlog::level::debug},
                                           SpdlogLevelCase{2, spdlog::level::info},
                                           SpdlogLevelCase{3, spdlog::level::warn},
                                           SpdlogLevelCase{4, spdlog::level::err},
                                           SpdlogLevelCase{5, spdlog::level::critical},
                                           SpdlogLevelCase{6, spdlog::level::off},
                                           SpdlogLevelCase{7, spdlog::level::info},
                                           SpdlogLevelCase{-1, spdlog::level::info}));

}  // namespace
}  // namespace libvela::foundation
