/*
 * Exposes the turn motion to Python. TurnConfig becomes a default-constructible value type with
 * read-write fields, and TurnMotion becomes a subclass of the bound Motion, built through the
 * shared constructor helper. TurnMotion is held by std::shared_ptr, so Python and C++ can share
 * one instance.
 */
#include <pybind11/pybind11.h>

#include <memory>

#include "motion_constructor.hpp"
#include "registrations.hpp"
#include "turn_motion.hpp"

namespace py = pybind11;

namespace libvela::motion::python {

void registerTurnMotion(py::module_& m) {
  py::class_<TurnConfig>(m, "TurnConfig")
      .def(py::init<>())
      .def_readwrite("target_angle_rad", &TurnConfig::target_angle_rad)
      .def_readwrite("speed_scale", &TurnConfig::speed_scale)
      .def_readwrite("kS", &TurnConfig::kS)
      .def_readwrite("has_angle_target", &TurnConfig::has_angle_target,
                     "True when target_angle_rad is a real angular goal. Set False when the turn is terminated by an "
                     "external until-condition (required for SpeedMode, where BEMF-based heading integration is "
                     "unavailable).");

  // Motion must already be registered in this module before this line runs, or pybind11 rejects
  // the unknown base class when the module is imported.
  py::class_<TurnMotion, Motion, std::shared_ptr<TurnMotion>> turn(m, "TurnMotion");
  defineMotionConstructor<TurnMotion, TurnConfig>(turn);
  // Arguments named with py::arg may be passed by keyword from Python, for example
  // update(dt=0.01).
  turn.def("start", &TurnMotion::start)
      .def("start_warm", &TurnMotion::startWarm, py::arg("heading_offset_rad"), py::arg("initial_angular_velocity"),
           "Begin turn from current state without resetting odometry.")
      .def("update", &TurnMotion::update, py::arg("dt"))
      .def("is_finished", &TurnMotion::isFinished)
      .def("has_reached_angle", &TurnMotion::hasReachedAngle,
           "Check if target angle is reached (ignores velocity settling).")
      .def("set_suppress_hard_stop", &TurnMotion::setSuppressHardStop, py::arg("suppress"),
           "When true, complete() will not call hardStop().")
      .def("get_filtered_velocity", &TurnMotion::getFilteredVelocity, "Current filtered angular velocity (rad/s).");
}

}  // namespace libvela::motion::python
