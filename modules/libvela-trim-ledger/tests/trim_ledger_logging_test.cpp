// What getReadings hands to the logging facade.

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include "ledger_test_support.hpp"
#include "log_capture.hpp"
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

  testing::ScopedLogCapture capture;

  // As loaded, the facade writes nothing.
  EXPECT_EQ(ledger.getReadings(IR_SENSOR, "default"), (std::array<float, 2>{0.5f, 0.25f}));
  EXPECT_EQ(capture.lines(), "");

  foundation::enableLogging();
  ledger.getReadings(IR_SENSOR, "default");
  EXPECT_EQ(capture.lines(), "info|0.50\n");

  // Missing or not a scalar: an empty text, then the conversion error.
  capture.clear();
  EXPECT_THROW(ledger.getReadings(IR_SENSOR, "one_key"), YAML::BadConversion);
  EXPECT_THROW(ledger.getReadings(IR_SENSOR, "map_white"), YAML::BadConversion);
  EXPECT_EQ(capture.lines(), "info|\ninfo|\n");

  // A missing set logs nothing.
  capture.clear();
  ledger.getReadings(IR_SENSOR, "absent");
  EXPECT_EQ(capture.lines(), "");

  // The threshold is looked up for this module's own source file.
  foundation::setFileLogLevel("trim_ledger.cpp", LogLevel::Warn);
  EXPECT_EQ(ledger.getReadings(IR_SENSOR, "default"), (std::array<float, 2>{0.5f, 0.25f}));
  EXPECT_EQ(capture.lines(), "");
}

}  // namespace
}  // namespace libvela::trim_ledger
