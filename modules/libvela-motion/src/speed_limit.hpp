#pragma once

namespace libvela::motion {

/// Clamps a speed command (m/s, or rad/s for a yaw rate) into [−limit,
/// limit]. A NaN command stays NaN, so a fault upstream is not hidden as a
/// plausible speed.
inline double clampToSpeedLimit(double command, double limit) {
  if (command > limit) {
    return limit;
  }
  if (command < -limit) {
    return -limit;
  }
  return command;
}

}  // namespace libvela::motion
