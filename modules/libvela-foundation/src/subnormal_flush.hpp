#pragma once

#include <cmath>
#include <limits>

namespace libvela::foundation {

/// 0 in place of a value smaller in magnitude than the smallest normal
/// double. A first-order filter fed a constant input decays towards 0 and
/// would otherwise settle on the smallest subnormal for good, which makes
/// every later cycle pay for subnormal arithmetic; the change lies below
/// 1e-307, which no result can show.
inline double flushSubnormal(double value) {
  return std::abs(value) < std::numeric_limits<double>::min() ? 0.0 : value;
}

}  // namespace libvela::foundation
