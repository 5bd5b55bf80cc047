/*
 * Implements LogFacade's filter and writer, plus free functions that forward to one file-local
 * facade and the level mapping. Writing needs the facade enabled, not shut down, and spdlog's
 * default logger present. shouldLog then picks a threshold under the mutex: an exact base-name
 * entry, else the first stored pattern found in the full path, else the default. It compares the
 * raw integer values. log() writes without consulting any threshold.
 */
#include "log_facade.hpp"

#include <spdlog/spdlog.h>

namespace libvela::foundation {
namespace {

// The part of the path after its last separator; both '/' and '\' count so
// that paths from either platform's compiler share one file-level entry.
std::string_view baseName(std::string_view path) {
  // For "/vela/src\linear_motion.cpp" the last separator is the backslash. A path ending in a
  // separator yields an empty base name, and one without any separator is returned whole.
  const auto last_separator = path.find_last_of("/\\");
  if (last_separator == std::string_view::npos) {
    return path;
  }
  return path.substr(last_separator + 1);
}

// Every forwarding function below reaches this single object.
LogFacade g_module_facade;

}  // namespace

bool LogFacade::writable() const {
  // A null default logger, as after spdlog::set_default_logger(nullptr), silences the facade, so
  // log() never dereferences it.
  return !shut_down_ && enabled_ && spdlog::default_logger_raw() != nullptr;
}

bool LogFacade::shouldLog(LogLevel level, const char* file) const {
  if (!writable()) {
    return false;
  }
  // With the empty view, the empty pattern still matches, because finding an empty string returns
  // 0.
  const std::string_view path = file != nullptr ? std::string_view(file) : std::string_view();

  LogLevel threshold;
  {
    std::lock_guard lock(mutex_);
    threshold = default_level_;
    // The transparent comparator lets the map be searched with the string_view directly, without
    // building a string.
    if (const auto entry = file_levels_.find(baseName(path)); entry != file_levels_.end()) {
      threshold = entry->second;
    } else {
      for (const auto& [pattern, pattern_level] : pattern_levels_) {
        if (path.find(pattern) != std::string_view::npos) {
          threshold = pattern_level;
          break;
        }
      }
    }
  }
  // With threshold Off (6), only values 6 and above pass.
  return static_cast<std::int32_t>(level) >= static_cast<std::int32_t>(threshold);
}

void LogFacade::log(LogLevel level, const char* /*file*/, std::string_view message) const {
  if (!writable()) {
    return;
  }
  // Passing data and size writes exactly the view, so a substring that does not end at a
  // terminator is cut where the view ends.
  spdlog::default_logger_raw()->log(toSpdlogLevel(level),
                                    spdlog::string_view_t(message.data(), message.size()));
}

void LogFacade::setDefaultLevel(LogLevel level) {
  std::lock_guard lock(mutex_);
  default_level_ = level;
}

void LogFacade::setFileLevel(std::string base_name, LogLevel level) {
  std::lock_guard lock(mutex_);
  file_levels_.insert_or_assign(std::move(base_name), level);
}

void LogFacade::addPattern(std::string pattern, LogLevel level) {
  std::lock_guard lock(mutex_);
  pattern_levels_.emplace_back(std::move(pattern), level);
}

LogFacade& moduleLogFacade() { return g_module_facade; }

bool shouldLogForFile(LogLevel level, const char* file) { return g_module_facade.shouldLog(level, file); }

void logForFile(LogLevel level, const char* file, std::string_view message) {
  g_module_facade.log(level, file, message);
}

spdlog::level::level_enum toSpdlogLevel(LogLevel level) {
  switch (level) {
    case LogLevel::Trace: return spdlog::level::trace;
    case LogLevel::Debug: return spdlog::level::debug;
    case LogLevel::Info: return spdlog::level::info;
    case LogLevel::Warn: return spdlog::level::warn;
    case LogLevel::Error: return spdlog::level::err;
    case LogLevel::Critical: return spdlog::level::critical;
    case LogLevel::Off: return spdlog::level::off;
  }
  // Reached only by values outside the enumerators.
  return spdlog::level::info;
}

void enableLogging() { g_module_facade.enable(); }
void shutdownLogging() { g_module_facade.shutdown(); }
void setDefaultLogLevel(LogLevel level) { g_module_facade.setDefaultLevel(level); }
void setFileLogLevel(std::string base_name, LogLevel level) {
  g_module_facade.setFileLevel(std::move(base_name), level);
}
void addLogPattern(std::string pattern, LogLevel level) { g_module_facade.addPattern(std::move(pattern), level); }

}  // namespace libvela::foundation
