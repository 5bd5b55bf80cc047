#pragma once

#include <string>
#include <utility>

#include <fmt/format.h>

#include "log_facade.hpp"

namespace libvela::foundation {

/// Logs a formatted message from source file `file` at `level`, formatting
/// it only when the module's facade will write it, so a filtered call costs
/// no formatting.
template <typename... Args>
void logFormatted(LogLevel level, const char* file, fmt::format_string<Args...> format, Args&&... args) {
  if (!shouldLogForFile(level, file)) {
    return;
  }
  const std::string text = fmt::format(format, std::forward<Args>(args)...);
  logForFile(level, file, text);
}

}  // namespace libvela::foundation
