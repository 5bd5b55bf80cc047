#pragma once

#include <cstdint>

namespace libvela::foundation {

/// Severity of a log message, in the logging library's order.
///
/// The value is a plain 32-bit integer underneath: the per-file filter
/// compares raw values, so values outside Trace..Off are representable
/// (toSpdlogLevel maps them to info).
enum class LogLevel : std::int32_t {
  Trace = 0,
  Debug = 1,
  Info = 2,
  Warn = 3,
  Error = 4,
  Critical = 5,
  Off = 6,
};

}  // namespace libvela::foundation
