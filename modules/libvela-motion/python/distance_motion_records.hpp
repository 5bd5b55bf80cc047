/*
 * Gives the linear and diagonal bindings the pieces they bind the same way: one doc string for the
 * has_distance_target flag and one template that adds the telemetry fields. Each register file
 * creates its own pybind11 class and passes it to the template. The record type therefore only
 * needs members whose names match the list, and a missing or renamed member fails to compile in
 * the register file that uses it.
 */
#pragma once

#include <pybind11/pybind11.h>

// Binding pieces of the records that LinearMotion and DiagonalMotion share
// field for field, though each has a Python class of its own.
namespace libvela::motion::python {

// Being inline constexpr in a header, every file that includes it refers to the one string, so
// both config classes show the same help text.
inline constexpr const char* kHasDistanceTargetDoc =
    "True when distance_m is a real positional goal. Set False when the motion is terminated by an external "
    "until-condition (required for SpeedMode, where BEMF-based distance is unavailable).";

/// The read-only fields of a distance motion's telemetry record, in order.
template <typename Record>
void defineDistanceTelemetryFields(pybind11::class_<Record>& cls) {
  // def_readonly returns the class, so the calls chain. No init is bound here or by the callers,
  // so Python cannot create these records and only gets them back from get_telemetry, with no
  // field writable.
  cls.def_readonly("time_s", &Record::time_s)
      .def_readonly("dt", &Record::dt)
      .def_readonly("target_m", &Record::target_m)
      .def_readonly("position_m", &Record::position_m)
      .def_readonly("predicted_m", &Record::predicted_m)
      .def_readonly("cross_track_m", &Record::cross_track_m)
      .def_readonly("distance_error_m", &Record::distance_error_m)
      .def_readonly("actual_error_m", &Record::actual_error_m)
      .def_readonly("yaw_error_rad", &Record::yaw_error_rad)
      .def_readonly("filtered_velocity_mps", &Record::filtered_velocity_mps)
      .def_readonly("cmd_vx_mps", &Record::cmd_vx_mps)
      .def_readonly("cmd_vy_mps", &Record::cmd_vy_mps)
      .def_readonly("cmd_wz_radps", &Record::cmd_wz_radps)
      .def_readonly("pid_primary_raw", &Record::pid_primary_raw)
      .def_readonly("pid_cross_raw", &Record::pid_cross_raw)
      .def_readonly("pid_heading_raw", &Record::pid_heading_raw)
      .def_readonly("setpoint_position_m", &Record::setpoint_position_m)
      .def_readonly("setpoint_velocity_mps", &Record::setpoint_velocity_mps)
      .def_readonly("heading_rad", &Record::heading_rad)
      .def_readonly("speed_scale", &Record::speed_scale)
      .def_readonly("heading_scale", &Record::heading_scale)
      .def_readonly("saturated", &Record::saturated);
}

}  // namespace libvela::motion::python
