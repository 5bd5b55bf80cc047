#pragma once

namespace libvela::drive {

/// A velocity of the robot base in its body frame: vx along the forward
/// axis, vy along heading + π/2, wz the turn rate.
struct ChassisVelocity {
  double vx_mps = 0.0;
  double vy_mps = 0.0;
  double wz_radps = 0.0;
};

}  // namespace libvela::drive
