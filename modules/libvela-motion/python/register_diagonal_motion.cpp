/*
 * Registers the diagonal motion's config, its telemetry record and the motion class. The telemetry
 * fields come from the template shared with the linear motion, so the two records read the same
 * from Python while staying separate classes.
 */
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>

#include "diagonal_motion.hpp"
#include "distance_motion_records.hpp"
#include "motion_constructor.hpp"
#include "registrations.hpp"

namespace py = pybind11;

namespace libvela::motion::python {

void registerDiagonalMotion(py::module_& m) {
  py::class_<DiagonalMotionConfig>(m, "DiagonalMotionConfig")
      .def(py::init<>())
      .def_readwrite("angle_rad", &DiagonalMotionConfig::angle_rad)
      .def_readwrite("distance_m", &DiagonalMotionConfig::distance_m)
      .def_readwrite("speed_scale", &DiagonalMotionConfig::speed_scale)
      .def_readwrite("target_heading_rad", &DiagonalMotionConfig::target_heading_rad)
      .def_readwrite("has_distance_target", &DiagonalMotionConfig::has_distance_target, kHasDistanceTargetDoc);

  // Kept as a named object so the shared template can add the fields to it; with no init, records
  // arrive only through get_telemetry.
  py::class_<DiagonalMotionTelemetry> telemetry(m, "DiagonalMotionTelemetry");
  defineDistanceTelemetryFields(telemetry);

  py::class_<DiagonalMotion, Motion, std::shared_ptr<DiagonalMotion>> diagonal(m, "DiagonalMotion");
  defineMotionConstructor<DiagonalMotion, DiagonalMotionConfig>(diagonal);
  // Fewer methods are bound than for the linear or arc motion: no warm start, filtered-velocity
  // getter or hard-stop switch.
  diagonal.def("start", &DiagonalMotion::start)
      .def("update", &DiagonalMotion::update, py::arg("dt"))
      .def("is_finished", &DiagonalMotion::isFinished)
      // Copies: the list and its records stay as they are while the motion
      // goes on appending.
      .def("get_telemetry", &DiagonalMotion::getTelemetry, py::return_value_policy::copy);
}

}  // namespace libvela::motion::python
