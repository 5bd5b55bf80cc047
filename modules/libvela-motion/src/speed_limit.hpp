#pragma once

namespace libvela::motion {

/// Clamps a speed command into [−limit_mps, limit_mps]. A NaN command stays
/// NaN, so a fault upstream is not hidden as a plausible speed.
inline double clampToSpeedLimit(double command_mps, double limit_mps) {
  if (command_mps > limit_mps) {
    return limit_mps;
  }
  if (command_mps < -limit_mps) {
    return -limit_mps;
  }
  return command_mps;
}

}  // namespace libvela::motion
