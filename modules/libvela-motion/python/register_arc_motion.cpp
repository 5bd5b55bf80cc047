/*
 * Registers the arc motion's config, its telemetry record and the motion class on the module. The
 * motion class names Motion as its base with a shared_ptr holder, so it depends on
 * registerMotionBase having run first. Its constructor comes from the shared template, and each
 * other method forwards straight to an ArcMotion member under a snake_case Python name.
 */
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>

#include "arc_motion.hpp"
#include "motion_constructor.hpp"
#include "registrations.hpp"

namespace py = pybind11;

namespace libvela::motion::python {

void registerArcMotion(py::module_& m) {
  // Only the default constructor is bound, so a config starts with the C++ default values and is
  // then set through its four writable fields.
  py::class_<ArcMotionConfig>(m, "ArcMotionConfig")
      .def(py::init<>())
      .def_readwrite("radius_m", &ArcMotionConfig::radius_m)
      .def_readwrite("arc_angle_rad", &ArcMotionConfig::arc_angle_rad)
      .def_readwrite("speed_scale", &ArcMotionConfig::speed_scale)
      .def_readwrite("lateral", &ArcMotionConfig::lateral);

  // There is no init, so Python receives these records only from get_telemetry and cannot change
  // their fields.
  py::class_<ArcMotionTelemetry>(m, "ArcMotionTelemetry")
      .def_readonly("time_s", &ArcMotionTelemetry::time_s)
      .def_readonly("dt", &ArcMotionTelemetry::dt)
      .def_readonly("target_angle_rad", &ArcMotionTelemetry::target_angle_rad)
      .def_readonly("heading_rad", &ArcMotionTelemetry::heading_rad)
      .def_readonly("heading_error_rad", &ArcMotionTelemetry::heading_error_rad)
      .def_readonly("arc_position_m", &ArcMotionTelemetry::arc_position_m)
      .def_readonly("arc_target_m", &ArcMotionTelemetry::arc_target_m)
      .def_readonly("filtered_velocity_radps", &ArcMotionTelemetry::filtered_velocity_radps)
      .def_readonly("cmd_vx_mps", &ArcMotionTelemetry::cmd_vx_mps)
      .def_readonly("cmd_vy_mps", &ArcMotionTelemetry::cmd_vy_mps)
      .def_readonly("cmd_wz_radps", &ArcMotionTelemetry::cmd_wz_radps)
      .def_readonly("pid_raw", &ArcMotionTelemetry::pid_raw)
      .def_readonly("setpoint_position_rad", &ArcMotionTelemetry::setpoint_position_rad)
      .def_readonly("setpoint_velocity_radps", &ArcMotionTelemetry::setpoint_velocity_radps)
      .def_readonly("saturated", &ArcMotionTelemetry::saturated);

  // The holder has to be std::shared_ptr, the same as Motion's, for pybind11 to accept Motion as
  // the base.
  py::class_<ArcMotion, Motion, std::shared_ptr<ArcMotion>> arc(m, "ArcMotion");
  defineMotionConstructor<ArcMotion, ArcMotionConfig>(arc);
  // The arguments pass through unchanged to the C++ members, with no range check added here on dt,
  // heading_offset_rad or initial_angular_velocity.
  arc.def("start", &ArcMotion::start)
      .def("start_warm", &ArcMotion::startWarm, py::arg("heading_offset_rad"), py::arg("initial_angular_velocity"),
           "Begin arc from current state without resetting odometry.")
      .def("update", &ArcMotion::update, py::arg("dt"))
      .def("is_finished", &ArcMotion::isFinished)
      .def("has_reached_angle", &ArcMotion::hasReachedAngle,
           "Check if target arc angle is reached (ignores velocity settling).")
      .def("set_suppress_hard_stop", &ArcMotion::setSuppressHardStop, py::arg("suppress"),
           "When true, complete() will not call hardStop().")
      .def("get_filtered_velocity", &ArcMotion::getFilteredVelocity, "Current filtered angular velocity (rad/s).")
      // Copies: the list and its records stay as they are while the motion
      // goes on appending.
      .def("get_telemetry", &ArcMotion::getTelemetry, py::return_value_policy::copy);
}

}  // namespace libvela::motion::python
