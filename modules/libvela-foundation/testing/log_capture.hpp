#pragma once

// Captures what reaches spdlog's default logger, for tests of the logging
// facade and of the call sites that log through it.
//
//   libvela::testing::ScopedLogCapture capture;   // now the default logger
//   codeUnderTest();
//   EXPECT_EQ(capture.sink->messages.size(), 1u);
//   EXPECT_EQ(capture.lines(), "warning|text\n");
//
// The previous default logger comes back when the capture goes out of scope.
// Needs spdlog, which every target linking the logging facade has.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

namespace libvela::testing {

/// One message as the sink saw it: level and text, without the pattern.
struct CapturedMessage {
  spdlog::level::level_enum level;
  std::string text;
};

/// A sink that keeps every message it receives.
class CapturingSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<CapturedMessage> messages;

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    messages.push_back(CapturedMessage{msg.level, std::string(msg.payload.data(), msg.payload.size())});
  }
  void flush_() override {}
};

/// Installs a logger writing into a CapturingSink as the default logger, at
/// level trace so the logger's own filter hides nothing the facade passed.
class ScopedLogCapture {
 public:
  ScopedLogCapture()
      : sink(std::make_shared<CapturingSink>()), previous_(spdlog::default_logger()) {
    auto logger = std::make_shared<spdlog::logger>("capture", sink);
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(std::move(logger));
  }
  ~ScopedLogCapture() { spdlog::set_default_logger(previous_); }

  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

  /// Every message so far as "level|text" lines, the level named as
  /// spdlog's "%l" names it.
  std::string lines() const {
    std::string out;
    for (const CapturedMessage& message : sink->messages) {
      const auto level = spdlog::level::to_string_view(message.level);
      out.append(level.data(), level.size()).append("|").append(message.text).append("\n");
    }
    return out;
  }

  void clear() { sink->messages.clear(); }

  std::shared_ptr<CapturingSink> sink;

 private:
  std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace libvela::testing
