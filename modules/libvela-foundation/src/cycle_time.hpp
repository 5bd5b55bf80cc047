#pragma once

#include <cmath>

namespace libvela::foundation {

/// Whether dt (seconds) can advance a control loop: finite and positive.
/// Every control piece refuses other values the same way, with this one
/// test, so a NaN or infinite dt cannot poison an integral, a filter or a
/// profile setpoint for good.
inline bool isUsableDt(double dt) { return std::isfinite(dt) && dt > 0.0; }

}  // namespace libvela::foundation
