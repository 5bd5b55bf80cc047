/*
 * Registers the correction-mode enum, then the line-follow config, telemetry record and motion
 * class. Unlike the distance motions, this motion takes an outside error through set_sensor_error.
 * Its PID gains kp, ki and kd are fields of its own config, next to the unified tuning record that
 * the shared constructor also takes. The enum comes first because the config's correction_mode
 * field uses it.
 */
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>

#include "directional_line_follow_motion.hpp"
#include "motion_constructor.hpp"
#include "registrations.hpp"

namespace py = pybind11;

namespace libvela::motion::python {

// Must run after registerMotionBase, since the motion class below names Motion as its base.
void registerDirectionalLineFollowMotion(py::module_& m) {
  // Scoped: no arithmetic, no conversion from int, members not exported.
  // Calling it with a number does not check the value.
  py::enum_<LineFollowCorrectionMode>(m, "LineFollowCorrectionMode")
      .value("Angular", LineFollowCorrectionMode::Angular)
      .value("Lateral", LineFollowCorrectionMode::Lateral)
      .value("Forward", LineFollowCorrectionMode::Forward);

  using Config = DirectionalLineFollowMotionConfig;
  // correction_mode converts to and from the enum registered just above; heading_hold and
  // correction_sign pass through unchecked like the other fields.
  py::class_<Config>(m, "DirectionalLineFollowMotionConfig")
      .def(py::init<>())
      .def_readwrite("heading_speed", &Config::heading_speed)
      .def_readwrite("strafe_speed", &Config::strafe_speed)
      .def_readwrite("distance_m", &Config::distance_m)
      .def_readwrite("has_distance_target", &Config::has_distance_target)
      .def_readwrite("kp", &Config::kp)
      .def_readwrite("ki", &Config::ki)
      .def_readwrite("kd", &Config::kd)
      .def_readwrite("correction_mode", &Config::correction_mode)
      .def_readwrite("heading_hold", &Config::heading_hold)
      .def_readwrite("correction_sign", &Config::correction_sign);

  using Telemetry = DirectionalLineFollowMotionTelemetry;
  // Read-only and without init, so the records reach Python only as copies from get_telemetry.
  py::class_<Telemetry>(m, "DirectionalLineFollowMotionTelemetry")
      .def_readonly("time_s", &Telemetry::time_s)
      .def_readonly("dt", &Telemetry::dt)
      .def_readonly("error", &Telemetry::error)
      .def_readonly("correction", &Telemetry::correction)
      .def_readonly("heading_error_rad", &Telemetry::heading_error_rad)
      .def_readonly("heading_speed_mps", &Telemetry::heading_speed_mps)
      .def_readonly("strafe_speed_mps", &Telemetry::strafe_speed_mps)
      .def_readonly("cmd_vx_mps", &Telemetry::cmd_vx_mps)
      .def_readonly("cmd_vy_mps", &Telemetry::cmd_vy_mps)
      .def_readonly("cmd_wz_radps", &Telemetry::cmd_wz_radps)
      .def_readonly("straight_distance_m", &Telemetry::straight_distance_m)
      .def_readonly("finished", &Telemetry::finished);

  using LineFollow = DirectionalLineFollowMotion;
  // The shared_ptr holder matches Motion's, which pybind11 requires for the base to be accepted.
  py::class_<LineFollow, Motion, std::shared_ptr<LineFollow>> line_follow(m, "DirectionalLineFollowMotion");
  // The constructor keeps drive, odometry and pid_config alive for as long as this Python object
  // lives.
  defineMotionConstructor<LineFollow, Config>(line_follow);
  // set_sensor_error hands the value to the motion unchanged; nothing here checks its range.
  line_follow.def("start", &LineFollow::start)
      .def("update", &LineFollow::update, py::arg("dt"))
      .def("is_finished", &LineFollow::isFinished)
      .def("set_sensor_error", &LineFollow::setSensorError, py::arg("error"))
      // Copies: the list and its records stay as they are while the motion
      // goes on appending and trimming.
      .def("get_telemetry", &LineFollow::getTelemetry, py::return_value_policy::copy);
}

}  // namespace libvela::motion::python
