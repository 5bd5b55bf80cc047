#pragma once

#include <cstddef>
#include <vector>

namespace libvela::motion {

inline constexpr std::size_t kTelemetryTrimThreshold = 3000;
inline constexpr std::size_t kTelemetryKeptAfterTrim = 1500;

/// Bounds a motion's telemetry: at 3000 records or more, keeps only the
/// newest 1500 (in order), so one move every 1500 cycles does the work.
/// Call before appending the cycle's record.
template <typename Record>
void trimTelemetry(std::vector<Record>& telemetry) {
  if (telemetry.size() >= kTelemetryTrimThreshold) {
    telemetry.erase(telemetry.begin(),
                    telemetry.begin() + static_cast<std::ptrdiff_t>(telemetry.size() - kTelemetryKeptAfterTrim));
  }
}

}  // namespace libvela::motion
