#include "saturation_derating.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace libvela::motion {
namespace {

// Slack for "the speed scale sits at its floor", against rounding of the
// repeated multiplications.
constexpr double kFloorSlack = 1e-6;

}  // namespace

void SaturationDerating::reset() {
  speed_scale = 1.0;
  heading_scale = 1.0;
  recovery_count = 0;
}

void SaturationDerating::step(bool saturated, double heading_error_rad, const UnifiedMotionPidConfig& pid_config) {
  const double heading_error = std::abs(heading_error_rad);

  if (saturated) {
    // A saturated cycle that is nearly on heading is not the heading's fault.
    if (heading_error > pid_config.heading_saturation_error_rad) {
      recovery_count = 0;
      if (speed_scale > pid_config.saturation_min_scale + kFloorSlack) {
        speed_scale = std::max(speed_scale * pid_config.saturation_derating_factor, pid_config.saturation_min_scale);
      } else {
        heading_scale =
            std::max(heading_scale * pid_config.heading_saturation_derating_factor, pid_config.heading_min_scale);
      }
    }
    return;
  }

  if (heading_error < pid_config.heading_recovery_error_rad) {
    // Saturates instead of overflowing on a very long calm run; the hold
    // setting may change between cycles, so it cannot bound the count.
    if (recovery_count < std::numeric_limits<std::int32_t>::max()) {
      recovery_count += 1;
    }
    if (recovery_count >= pid_config.saturation_hold_cycles &&
        (speed_scale < pid_config.saturation_recovery_threshold ||
         heading_scale < pid_config.saturation_recovery_threshold)) {
      speed_scale = std::min(speed_scale + pid_config.saturation_recovery_rate, 1.0);
      heading_scale = std::min(heading_scale + pid_config.heading_recovery_rate, 1.0);
    }
  }
}

}  // namespace libvela::motion
