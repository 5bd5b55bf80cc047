#pragma once

#include <cstdint>

#include "unified_motion_pid_config.hpp"

namespace libvela::motion {

/// Speed and heading-rate scales that back off while the drive saturates
/// and recover once it runs calm.
///
/// reset() at every start; step() once per commanded cycle, after the
/// command, so its effect shows from the next cycle on. The speed is derated
/// first; the heading correction only once the speed scale sits at its floor.
struct SaturationDerating {
  void reset();
  void step(bool saturated, double heading_error_rad, const UnifiedMotionPidConfig& pid_config);

  double speed_scale = 1.0;
  double heading_scale = 1.0;
  /// Calm cycles counted since the last derating cycle.
  std::int32_t recovery_count = 0;
};

}  // namespace libvela::motion
