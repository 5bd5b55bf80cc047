// What getReadings hands to the logging facade.

#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <yaml-cpp/yaml.h>

#include "ledger_test_support.hpp"
#include "log_facade.hpp"
#include "trim_ledger.hpp"

namespace libvela::trim_ledger {
namespace {

using foundation::LogLevel;
using test_support::ScratchDirectory;
using test_support::writeFile;

// The facade cannot be switched off again, so the phases run in one test.
TEST(TrimLedgerLoggingTest, GetReadingsLogsTheWhiteTextAsStoredAtInfo) {
  ScratchDirectory directory;
  const std::filesystem::path file = directory.path() / "marten.calibration.yml";
  writeFile(file,
            "root:\n"
            "  ir-calibration:\n"
            "    default: {white_tresh: 0.50, black_tresh: 0.25}\n"
            "    one_key: {black_tresh: 0.25}\n"
            "    map_white: {white_tresh: {x: 1}, black_tresh: 0.25}\n");
  const TrimLedger ledger(file.string());

  std::ostringstream output;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_st>(output);
  sink->set_pattern("%l|%v");
  const std::shared_ptr<spdlog::logger> previous_logger = spdlog::default_logger();
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", sink));

  // As loaded, the facade writes nothing.
  EXPECT_EQ(ledger.getReadings(IR_SENSOR, "default"), (std::array<float, 2>{0.5f, 0.25f}));
  EXPECT_EQ(output.str(), "");

  foundation::enableLogging();
  ledger.getReadings(IR_SENSOR, "default");
  EXPECT_EQ(output.str(), "info|0.50\n");

  // Missing or not a scalar: an empty text, then the conversion error.
  output.str("");
  EXPECT_THROW(ledger.getReadings(IR_SENSOR, "one_key"), YAML::BadConversion);
  EXPECT_THROW(ledger.getReadings(IR_SENSOR, "map_white"), YAML::BadConversion);
  EXPECT_EQ(output.str(), "info|\ninfo|\n");

  // A missing set logs nothing.
  output.str("");
  ledger.getReadings(IR_SENSOR, "absent");
  EXPECT_EQ(output.str(), "");

  // The threshold is looked up for this module's own source file.
  foundation::setFileLogLevel("trim_ledger.cpp", LogLevel::Warn);
  EXPECT_EQ(ledger.getReadings(IR_SENSOR, "default"), (std::array<float, 2>{0.5f, 0.25f}));
  EXPECT_EQ(output.str(), "");

  spdlog::set_default_logger(previous_logger);
}

}  // namespace
}  // namespace libvela::trim_ledger
