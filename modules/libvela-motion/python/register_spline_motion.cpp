#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>

#include "motion_constructor.hpp"
#include "registrations.hpp"
#include "spline_motion.hpp"

namespace py = pybind11;

namespace libvela::motion::python {

void registerSplineMotion(py::module_& m) {
  // The list and optional fields convert whole, through stl.h: reading gives
  // a new list (or None), and an assignment replaces the field only once
  // every item has converted.
  py::class_<SplineMotionConfig>(m, "SplineMotionConfig")
      .def(py::init<>())
      .def_readwrite("waypoints_m", &SplineMotionConfig::waypoints_m)
      .def_readwrite("headings_rad", &SplineMotionConfig::headings_rad)
      .def_readwrite("speed_scale", &SplineMotionConfig::speed_scale)
      .def_readwrite("final_heading_rad", &SplineMotionConfig::final_heading_rad);

  // cross_track_exceeded stays in the copies but has no attribute.
  py::class_<SplineMotionTelemetry>(m, "SplineMotionTelemetry")
      .def_readonly("time_s", &SplineMotionTelemetry::time_s)
      .def_readonly("dt", &SplineMotionTelemetry::dt)
      .def_readonly("arc_length_m", &SplineMotionTelemetry::arc_length_m)
      .def_readonly("arc_target_m", &SplineMotionTelemetry::arc_target_m)
      .def_readonly("cross_track_m", &SplineMotionTelemetry::cross_track_m)
      .def_readonly("heading_rad", &SplineMotionTelemetry::heading_rad)
      .def_readonly("target_heading_rad", &SplineMotionTelemetry::target_heading_rad)
      .def_readonly("heading_error_rad", &SplineMotionTelemetry::heading_error_rad)
      .def_readonly("filtered_velocity_mps", &SplineMotionTelemetry::filtered_velocity_mps)
      .def_readonly("cmd_vx_mps", &SplineMotionTelemetry::cmd_vx_mps)
      .def_readonly("cmd_vy_mps", &SplineMotionTelemetry::cmd_vy_mps)
      .def_readonly("cmd_wz_radps", &SplineMotionTelemetry::cmd_wz_radps)
      .def_readonly("setpoint_position_m", &SplineMotionTelemetry::setpoint_position_m)
      .def_readonly("setpoint_velocity_mps", &SplineMotionTelemetry::setpoint_velocity_mps)
      .def_readonly("saturated", &SplineMotionTelemetry::saturated);

  py::class_<SplineMotion, Motion, std::shared_ptr<SplineMotion>> spline(m, "SplineMotion");
  // The config is copied, lists included, and the copy handed over.
  defineMotionConstructor<SplineMotion, SplineMotionConfig>(spline);
  spline.def("start", &SplineMotion::start)
      .def("update", &SplineMotion::update, py::arg("dt"))
      .def("is_finished", &SplineMotion::isFinished)
      // Copies: a list already returned stays as it is while the motion
      // goes on appending.
      .def("get_telemetry", &SplineMotion::getTelemetry, py::return_value_policy::copy);
}

}  // namespace libvela::motion::python
