#include "registrations.hpp"

PYBIND11_MODULE(motion, m) {
  using namespace libvela::motion::python;

  m.doc() = "Python bindings for libvela-motion";

  // Base types first: every motion class names Motion as its base, and the
  // tuning record's defaults need AxisConstraints.
  registerMotionBase(m);
  registerLinearMotion(m);
  // The other motions follow here, in this order:
  // registerDirectionalLineFollowMotion, registerDiagonalMotion,
  // registerTurnMotion, registerArcMotion, registerSplineMotion.
}
