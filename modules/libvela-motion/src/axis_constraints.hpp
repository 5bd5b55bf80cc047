#pragma once

namespace libvela::motion {

/// Speed and acceleration limits of one axis of the base (m/s, m/s² on the
/// linear and lateral axes; rad/s, rad/s² on the angular axis).
///
/// All zero by default: a profiled motion rejects those limits, so fill the
/// axes your motions use. A deceleration of 0 means "use acceleration".
struct AxisConstraints {
  double max_velocity = 0.0;
  double acceleration = 0.0;
  double deceleration = 0.0;
};

}  // namespace libvela::motion
