/*
 * Registers the types the motion bindings depend on: AxisConstraints, the UnifiedMotionPidConfig
 * tuning record and the abstract Motion base. The tuning record's keyword defaults include
 * foundation PidConfig values, which pybind11 turns into Python objects while the class is being
 * registered. So the function first checks that PidConfig is known to pybind11. The module runs
 * this before every motion class, because those classes name Motion as their base and their
 * constructors take the tuning record.
 */
#include <pybind11/pybind11.h>

#include <stdexcept>
#include <typeinfo>

#include "axis_constraints.hpp"
#include "motion.hpp"
#include "registrations.hpp"
#include "unified_motion_pid_config.hpp"

namespace py = pybind11;

namespace libvela::motion::python {

// get_type_info returns null when no loaded module has registered the C++ type, here when
// foundation has not been imported yet.
void registerMotionBase(py::module_& m) {
  // The tuning record's PidConfig defaults cannot be converted until the
  // foundation module has registered PidConfig. Refuse before anything is
  // registered, with the text pybind11 gives for that conversion, so that
  // importing foundation and then motion again in the same process works.
  if (py::detail::get_type_info(typeid(foundation::PidConfig)) == nullptr) {
    // Throwing before any class_ is created means a failed import leaves nothing registered. Had
    // AxisConstraints been registered first, a second import would fail on the type already being
    // registered instead of succeeding.
    throw std::runtime_error(
        "arg(): could not convert default argument into a Python object (type not registered yet?). "
        "#define PYBIND11_DETAILED_ERROR_MESSAGES or compile in debug mode for more information.");
  }

  // AxisConstraints() matches the empty init, registered first, and keeps the C++ default values.
  // Any call with an argument goes to the lambda, where each omitted value becomes 0.0:
  // AxisConstraints(2.0) gives max_velocity 2.0 with acceleration and deceleration both 0.0.
  py::class_<AxisConstraints>(m, "AxisConstraints")
      .def(py::init<>())
      .def(py::init([](double max_velocity, double acceleration, double deceleration) {
             // Brace initialisation is positional, so max_velocity, acceleration and deceleration
             // must stay the struct's first three members in that order.
             return AxisConstraints{max_velocity, acceleration, deceleration};
           }),
           py::arg("max_velocity") = 0.0, py::arg("acceleration") = 0.0, py::arg("deceleration") = 0.0)
      .def_readwrite("max_velocity", &AxisConstraints::max_velocity)
      .def_readwrite("acceleration", &AxisConstraints::acceleration)
      .def_readwrite("deceleration", &AxisConstraints::deceleration);

  // The keyword defaults are converted to Python objects here, once: the two
  // PidConfig defaults need the foundation module's PidConfig to be
  // registered already, or the import fails.
  const UnifiedMotionPidConfig defaults{};
  // Each keyword default below copies a field of the value-initialised defaults record, so the
  // Python defaults follow the C++ default member initialisers. Those defaults are converted once,
  // at import, and every call that omits an argument receives the same Python object.
  py::class_<UnifiedMotionPidConfig>(m, "UnifiedMotionPidConfig")
      .def(py::init([](const foundation::PidConfig& distance, const foundation::PidConfig& heading, double velocity_ff,
                       double saturation_derating_factor, double saturation_min_scale,
                       double saturation_recovery_rate, double heading_saturation_derating_factor,
                       double heading_min_scale, double heading_recovery_rate, std::int32_t saturation_hold_cycles,
                       double saturation_recovery_threshold, double distance_tolerance_m, double angle_tolerance_rad,
                       double heading_saturation_error_rad, double heading_recovery_error_rad,
                       const AxisConstraints& linear, const AxisConstraints& lateral, const AxisConstraints& angular) {
             // Aggregate initialisation by position: the lambda's parameter order must match the
             // struct's member order exactly. Swapping two double members in the struct, say
             // velocity_ff and saturation_derating_factor, would compile and silently assign each
             // value to the other field.
             return UnifiedMotionPidConfig{distance,
                                           heading,
                                           velocity_ff,
                                           saturation_derating_factor,
                                           saturation_min_scale,
                                           saturation_recovery_rate,
                                           heading_saturation_derating_factor,
                                           heading_min_scale,
                                           heading_recovery_rate,
                                           saturation_hold_cycles,
                                           saturation_recovery_threshold,
                                           distance_tolerance_m,
                                           angle_tolerance_rad,
                                           heading_saturation_error_rad,
                                           heading_recovery_error_rad,
                                           linear,
                                           lateral,
                                           angular};
           }),
           py::arg("distance") = defaults.distance, py::arg("heading") = defaults.heading,
           py::arg("velocity_ff") = defaults.velocity_ff,
           py::arg("saturation_derating_factor") = defaults.saturation_derating_factor,
           py::arg("saturation_min_scale") = defaults.saturation_min_scale,
           py::arg("saturation_recovery_rate") = defaults.saturation_recovery_rate,
           py::arg("heading_saturation_derating_factor") = defaults.heading_saturation_derating_factor,
           py::arg("heading_min_scale") = defaults.heading_min_scale,
           py::arg("heading_recovery_rate") = defaults.heading_recovery_rate,
           py::arg("saturation_hold_cycles") = defaults.saturation_hold_cycles,
           py::arg("saturation_recovery_threshold") = defaults.saturation_recovery_threshold,
           py::arg("distance_tolerance_m") = defaults.distance_tolerance_m,
           py::arg("angle_tolerance_rad") = defaults.angle_tolerance_rad,
           py::arg("heading_saturation_error_rad") = defaults.heading_saturation_error_rad,
           py::arg("heading_recovery_error_rad") = defaults.heading_recovery_error_rad,
           py::arg("linear") = defaults.linear, py::arg("lateral") = defaults.lateral,
           py::arg("angular") = defaults.angular)
      // Record-valued fields read as views into this record (reference_internal).
      .def_readwrite("distance", &UnifiedMotionPidConfig::distance)
      .def_readwrite("heading", &UnifiedMotionPidConfig::heading)
      .def_readwrite("velocity_ff", &UnifiedMotionPidConfig::velocity_ff)
      .def_readwrite("saturation_derating_factor", &UnifiedMotionPidConfig::saturation_derating_factor)
      .def_readwrite("saturation_min_scale", &UnifiedMotionPidConfig::saturation_min_scale)
      .def_readwrite("saturation_recovery_rate", &UnifiedMotionPidConfig::saturation_recovery_rate)
      .def_readwrite("heading_saturation_derating_factor",
                     &UnifiedMotionPidConfig::heading_saturation_derating_factor)
      .def_readwrite("heading_min_scale", &UnifiedMotionPidConfig::heading_min_scale)
      .def_readwrite("heading_recovery_rate", &UnifiedMotionPidConfig::heading_recovery_rate)
      .def_readwrite("saturation_hold_cycles", &UnifiedMotionPidConfig::saturation_hold_cycles)
      .def_readwrite("saturation_recovery_threshold", &UnifiedMotionPidConfig::saturation_recovery_threshold)
      .def_readwrite("distance_tolerance_m", &UnifiedMotionPidConfig::distance_tolerance_m)
      .def_readwrite("angle_tolerance_rad", &UnifiedMotionPidConfig::angle_tolerance_rad)
      .def_readwrite("heading_saturation_error_rad", &UnifiedMotionPidConfig::heading_saturation_error_rad)
      .def_readwrite("heading_recovery_error_rad", &UnifiedMotionPidConfig::heading_recovery_error_rad)
      .def_readwrite("linear", &UnifiedMotionPidConfig::linear)
      .def_readwrite("lateral", &UnifiedMotionPidConfig::lateral)
      .def_readwrite("angular", &UnifiedMotionPidConfig::angular);

  // Abstract: no constructor. Motions are held by shared pointers so that
  // other parts of the library may share them.
  py::class_<Motion, std::shared_ptr<Motion>>(m, "Motion")
      .def("start", &Motion::start)
      .def("update", &Motion::update, py::arg("dt"))
      .def("is_finished", &Motion::isFinished);
}

}  // namespace libvela::motion::python
