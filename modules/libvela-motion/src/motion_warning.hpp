#pragma once

#include <utility>

#include <fmt/format.h>

#include "log_format.hpp"

namespace libvela::motion {

/// Logs a motion warning from source file `file` (pass __FILE__); the text
/// is formatted only when the facade lets the warning through.
template <typename... Args>
void warnFromFile(const char* file, fmt::format_string<Args...> format, Args&&... args) {
  foundation::logFormatted(foundation::LogLevel::Warn, file, format, std::forward<Args>(args)...);
}

}  // namespace libvela::motion
