#include <pybind11/pybind11.h>

#include "registrations.hpp"

namespace py = pybind11;

PYBIND11_MODULE(motion, m) {
  using namespace libvela::motion::python;

  m.doc() = "Python bindings for libvela-motion";

  // The enums carry no doc string; pybind11 would generate a "Members: ..."
  // text for each. The setting lasts while the registrations run.
  py::options options;
  options.disable_enum_members_docstring();

  // Base types first: every motion class names Motion as its base, and the
  // tuning record's defaults need AxisConstraints.
  registerMotionBase(m);
  registerLinearMotion(m);
  registerDirectionalLineFollowMotion(m);
  registerDiagonalMotion(m);
  registerTurnMotion(m);
  registerArcMotion(m);
  registerSplineMotion(m);
}
