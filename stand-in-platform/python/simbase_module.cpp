// The simulated base's Python face: its wheels, gyro and odometry as
// objects of the drive and odometry modules' interfaces.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "simulated_base.hpp"

namespace py = pybind11;
using libvela::drive::IKinematics;
using libvela::drive::Imu;
using libvela::odometry::IOdometry;
using libvela::sim::SimGyro;
using libvela::sim::SimKinematics;
using libvela::sim::SimOdometry;
using libvela::sim::SimulatedBase;
using libvela::sim::SimulatedBaseConfig;

PYBIND11_MODULE(simbase, m) {
  m.doc() = "A simulated holonomic base for the stand-in drive and odometry modules";

  // The faces derive from classes that these modules register.
  py::module_::import("drive");
  py::module_::import("odometry");

  // The faces exist only inside a SimulatedBase, which hands them out.
  py::class_<SimKinematics, IKinematics>(m, "SimKinematics");
  py::class_<SimGyro, Imu>(m, "SimGyro");
  py::class_<SimOdometry, IOdometry>(m, "SimOdometry");

  const SimulatedBaseConfig defaults{};
  py::class_<SimulatedBase>(m, "SimulatedBase")
      .def(py::init([](double wheel_lever_arm_m, double max_wheel_speed_mps, double lag_time_constant_s) {
             return std::make_unique<SimulatedBase>(
                 SimulatedBaseConfig{wheel_lever_arm_m, max_wheel_speed_mps, lag_time_constant_s});
           }),
           py::arg("wheel_lever_arm_m") = defaults.wheel_lever_arm_m,
           py::arg("max_wheel_speed_mps") = defaults.max_wheel_speed_mps,
           py::arg("lag_time_constant_s") = defaults.lag_time_constant_s)
      // Each face keeps the base alive, so a Drive or a motion holding only
      // the face still has a whole base behind it.
      .def_property_readonly(
          "kinematics", [](SimulatedBase& base) -> SimKinematics& { return base.kinematics; },
          py::return_value_policy::reference_internal)
      .def_property_readonly(
          "imu", [](SimulatedBase& base) -> SimGyro& { return base.gyro; }, py::return_value_policy::reference_internal)
      .def_property_readonly(
          "odometry", [](SimulatedBase& base) -> SimOdometry& { return base.odometry; },
          py::return_value_policy::reference_internal)
      .def_property_readonly("x_m", &SimulatedBase::x)
      .def_property_readonly("y_m", &SimulatedBase::y)
      .def_property_readonly("heading_rad", &SimulatedBase::heading)
      .def_property_readonly("wheel_speeds_mps", &SimulatedBase::wheelSpeeds)
      .def_property_readonly("body_velocity", &SimulatedBase::bodyVelocity);
}
