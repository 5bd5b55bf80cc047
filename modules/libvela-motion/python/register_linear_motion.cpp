/*
 * Registers the axis enum, the linear motion's config, its telemetry record and the motion class.
 * The record fields come from the template shared with the diagonal motion. Beyond the Motion
 * methods it binds a warm start, a reached-distance check, a hard-stop switch, a filtered-velocity
 * getter and a pair of calls to set and clear an external omega in place of the heading PID.
 */
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>

#include "distance_motion_records.hpp"
#include "linear_motion.hpp"
#include "motion_constructor.hpp"
#include "registrations.hpp"

namespace py = pybind11;

namespace libvela::motion::python {

void registerLinearMotion(py::module_& m) {
  // Scoped: no arithmetic, no conversion from int, members not exported.
  py::enum_<LinearAxis>(m, "LinearAxis").value("Forward", LinearAxis::Forward).value("Lateral", LinearAxis::Lateral);

  // The enum above is registered first so the axis field converts to and from LinearAxis; the
  // other fields are plain numbers and a flag, written unchecked.
  py::class_<LinearMotionConfig>(m, "LinearMotionConfig")
      .def(py::init<>())
      .def_readwrite("axis", &LinearMotionConfig::axis)
      .def_readwrite("distance_m", &LinearMotionConfig::distance_m)
      .def_readwrite("speed_scale", &LinearMotionConfig::speed_scale)
      .def_readwrite("target_heading_rad", &LinearMotionConfig::target_heading_rad)
      .def_readwrite("has_distance_target", &LinearMotionConfig::has_distance_target, kHasDistanceTargetDoc);

  // A separate Python class from the diagonal record, even though the template gives it the same
  // fields.
  py::class_<LinearMotionTelemetry> telemetry(m, "LinearMotionTelemetry");
  defineDistanceTelemetryFields(telemetry);

  // The shared_ptr holder must match Motion's for the base to be accepted.
  py::class_<LinearMotion, Motion, std::shared_ptr<LinearMotion>> linear(m, "LinearMotion");
  defineMotionConstructor<LinearMotion, LinearMotionConfig>(linear);
  // Each def forwards directly, and the arguments reach the C++ members unchanged; the override
  // pair changes only what the motion does on later update calls.
  linear.def("start", &LinearMotion::start)
      .def("start_warm", &LinearMotion::startWarm, py::arg("position_offset_m"), py::arg("initial_velocity_mps"),
           "Begin motion from current state without resetting odometry.")
      .def("update", &LinearMotion::update, py::arg("dt"))
      .def("is_finished", &LinearMotion::isFinished)
      .def("has_reached_distance", &LinearMotion::hasReachedDistance,
           "Check if target distance is reached (ignores velocity settling).")
      .def("set_suppress_hard_stop", &LinearMotion::setSuppressHardStop, py::arg("suppress"),
           "When true, complete() will not call hardStop().")
      .def("get_filtered_velocity", &LinearMotion::getFilteredVelocity,
           "Current filtered velocity along the primary axis (m/s).")
      .def("set_omega_override", &LinearMotion::setOmegaOverride, py::arg("omega"),
           "Override heading PID with external omega. Set each cycle before update().")
      .def("clear_omega_override", &LinearMotion::clearOmegaOverride, "Restore internal heading PID control.")
      // Copies: the list and its records stay as they are while the motion
      // goes on appending and trimming.
      .def("get_telemetry", &LinearMotion::getTelemetry, py::return_value_policy::copy);
}

}  // namespace libvela::motion::python
