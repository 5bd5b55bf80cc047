#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>

#include "linear_motion.hpp"
#include "registrations.hpp"

namespace py = pybind11;

namespace libvela::motion::python {

void registerLinearMotion(py::module_& m) {
  // Scoped: no arithmetic, no conversion from int, members not exported.
  py::enum_<LinearAxis>(m, "LinearAxis").value("Forward", LinearAxis::Forward).value("Lateral", LinearAxis::Lateral);

  py::class_<LinearMotionConfig>(m, "LinearMotionConfig")
      .def(py::init<>())
      .def_readwrite("axis", &LinearMotionConfig::axis)
      .def_readwrite("distance_m", &LinearMotionConfig::distance_m)
      .def_readwrite("speed_scale", &LinearMotionConfig::speed_scale)
      .def_readwrite("target_heading_rad", &LinearMotionConfig::target_heading_rad)
      .def_readwrite("has_distance_target", &LinearMotionConfig::has_distance_target,
                     "True when distance_m is a real positional goal. Set False when the motion is terminated by an "
                     "external until-condition (required for SpeedMode, where BEMF-based distance is unavailable).");

  py::class_<LinearMotionTelemetry>(m, "LinearMotionTelemetry")
      .def_readonly("time_s", &LinearMotionTelemetry::time_s)
      .def_readonly("dt", &LinearMotionTelemetry::dt)
      .def_readonly("target_m", &LinearMotionTelemetry::target_m)
      .def_readonly("position_m", &LinearMotionTelemetry::position_m)
      .def_readonly("predicted_m", &LinearMotionTelemetry::predicted_m)
      .def_readonly("cross_track_m", &LinearMotionTelemetry::cross_track_m)
      .def_readonly("distance_error_m", &LinearMotionTelemetry::distance_error_m)
      .def_readonly("actual_error_m", &LinearMotionTelemetry::actual_error_m)
      .def_readonly("yaw_error_rad", &LinearMotionTelemetry::yaw_error_rad)
      .def_readonly("filtered_velocity_mps", &LinearMotionTelemetry::filtered_velocity_mps)
      .def_readonly("cmd_vx_mps", &LinearMotionTelemetry::cmd_vx_mps)
      .def_readonly("cmd_vy_mps", &LinearMotionTelemetry::cmd_vy_mps)
      .def_readonly("cmd_wz_radps", &LinearMotionTelemetry::cmd_wz_radps)
      .def_readonly("pid_primary_raw", &LinearMotionTelemetry::pid_primary_raw)
      .def_readonly("pid_cross_raw", &LinearMotionTelemetry::pid_cross_raw)
      .def_readonly("pid_heading_raw", &LinearMotionTelemetry::pid_heading_raw)
      .def_readonly("setpoint_position_m", &LinearMotionTelemetry::setpoint_position_m)
      .def_readonly("setpoint_velocity_mps", &LinearMotionTelemetry::setpoint_velocity_mps)
      .def_readonly("heading_rad", &LinearMotionTelemetry::heading_rad)
      .def_readonly("speed_scale", &LinearMotionTelemetry::speed_scale)
      .def_readonly("heading_scale", &LinearMotionTelemetry::heading_scale)
      .def_readonly("saturated", &LinearMotionTelemetry::saturated);

  py::class_<LinearMotion, Motion, std::shared_ptr<LinearMotion>>(m, "LinearMotion")
      // The motion refers to drive, odometry and pid_config without owning
      // them; the Python object keeps all three alive.
      .def(py::init([](drive::Drive& drive, odometry::IOdometry& odometry, const UnifiedMotionPidConfig& pid_config,
                       const LinearMotionConfig& config) {
             return std::make_shared<LinearMotion>(MotionContext{drive, odometry, pid_config}, config);
           }),
           py::arg("drive"), py::arg("odometry"), py::arg("pid_config"), py::arg("config"), py::keep_alive<1, 2>(),
           py::keep_alive<1, 3>(), py::keep_alive<1, 4>())
      .def("start", &LinearMotion::start)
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
