#pragma once

namespace libvela::motion {

/// Position and velocity of a profiled coordinate (m and m/s, or rad and rad/s).
struct ProfileState {
  double position = 0.0;
  double velocity = 0.0;
};

}  // namespace libvela::motion
