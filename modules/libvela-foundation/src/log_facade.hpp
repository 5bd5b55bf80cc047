#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <spdlog/common.h>

#include "log_level.hpp"

namespace libvela::foundation {

/// Per-source-file level filter in front of spdlog's default logger.
///
/// A call site asks shouldLog(level, __FILE__) first and formats its text
/// only on a true answer, then hands the text to log(). Every module owns one
/// facade (moduleLogFacade()); it writes nothing until enable() is called.
///
/// The threshold of a file is its base-name entry, else the first pattern
/// found anywhere in its path, else the default level (Info).
class LogFacade {
 public:
  /// Whether a message at `level` from source file `file` is to be written.
  /// A null `file` counts as the empty path.
  bool shouldLog(LogLevel level, const char* file) const;

  /// Writes `message` through the default logger; does not consult the
  /// thresholds (the preceding shouldLog() did).
  void log(LogLevel level, const char* file, std::string_view message) const;

  void enable() { enabled_ = true; }
  /// Stops all output for good, whatever enable() said.
  void shutdown() { shut_down_ = true; }

  void setDefaultLevel(LogLevel level);
  /// Adds or replaces the threshold of files whose base name is `base_name`.
  void setFileLevel(std::string base_name, LogLevel level);
  /// Appends a substring pattern; patterns added earlier win.
  void addPattern(std::string pattern, LogLevel level);

 private:
  bool writable() const;

  bool enabled_ = false;
  bool shut_down_ = false;

  mutable std::mutex mutex_;  // guards the three settings below
  LogLevel default_level_ = LogLevel::Info;
  std::map<std::string, LogLevel, std::less<>> file_levels_;
  std::vector<std::pair<std::string, LogLevel>> pattern_levels_;
};

/// The facade of the module this code is linked into; each extension module
/// carries its own, so settings made in one never reach another.
LogFacade& moduleLogFacade();

bool shouldLogForFile(LogLevel level, const char* file);
void logForFile(LogLevel level, const char* file, std::string_view message);

/// 0..6 map to spdlog's trace..off; any other value maps to info.
spdlog::level::level_enum toSpdlogLevel(LogLevel level);

void enableLogging();
void shutdownLogging();
void setDefaultLogLevel(LogLevel level);
void setFileLogLevel(std::string base_name, LogLevel level);
void addLogPattern(std::string pattern, LogLevel level);

}  // namespace libvela::foundation
