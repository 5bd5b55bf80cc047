// Stand-in for the platform's drive module: the drive's records, its
// velocity loop gains, the kinematics and IMU interfaces (subclassable from
// Python) and Drive itself, all in the shared type registry.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <utility>
#include <vector>

#include "drive.hpp"
#include "python_override.hpp"

namespace py = pybind11;
using libvela::drive::ChassisVelocity;
using libvela::drive::Drive;
using libvela::drive::DriveResult;
using libvela::drive::IKinematics;
using libvela::drive::Imu;
using libvela::drive::VelocityPid;
using libvela::standin::callPureOverride;

namespace {

// Forwards the drive's calls to the methods of a Python subclass.
class PyKinematics : public IKinematics {
 public:
  // Forwards to the Python subclass's apply_command, passing the class name, the Python method
  // name and a description of the expected result type, then converts what Python returns into a
  // DriveResult.
  DriveResult applyCommand(const ChassisVelocity& command, double dt) override {
    // The binding layer hands Python a copy of the command, which may outlive this call.
    return callPureOverride<DriveResult, IKinematics>(this, "IKinematics", "apply_command", "drive.DriveResult",
                                                      command, dt);
  }
  ChassisVelocity estimateVelocity() override {
    // Takes no arguments from C++; the Python estimate_velocity must return something that
    // converts to ChassisVelocity.
    return callPureOverride<ChassisVelocity, IKinematics>(this, "IKinematics", "estimate_velocity",
                                                          "drive.ChassisVelocity");
  }
  // pybind11's macro looks up hard_stop on the Python object and raises a TypeError for a pure
  // virtual call when the subclass doesn't define it.
  void hardStop() override { PYBIND11_OVERRIDE_PURE_NAME(void, IKinematics, "hard_stop", hardStop); }
};

using GyroRates = std::array<float, 3>;

// Only readGyro is forwarded; yaw_axis and yaw_scale are plain data fields bound further down.
class PyImu : public Imu {
 public:
  GyroRates readGyro() override {
    // With pybind11/stl.h the result converts to std::array<float, 3> only from a sequence of
    // exactly three numbers, so a two- or four-element list fails conversion.
    return callPureOverride<GyroRates, Imu>(this, "Imu", "read_gyro", "a sequence of three floats (x, y, z)");
  }
};

}  // namespace

PYBIND11_MODULE(drive, m) {
  m.doc() = "Stand-in for the platform's drive module: Drive with its kinematics and IMU interfaces";

  // The keyword defaults are converted to Python objects once, when each def runs at import, so
  // they follow ChassisVelocity's own default member values.
  const ChassisVelocity zero_velocity{};
  py::class_<ChassisVelocity>(m, "ChassisVelocity")
      .def(py::init([](double vx_mps, double vy_mps, double wz_radps) {
             // The braces fill members by position, so this relies on the struct declaring vx_mps,
             // vy_mps and wz_radps in that order.
             return ChassisVelocity{vx_mps, vy_mps, wz_radps};
           }),
           py::arg("vx_mps") = zero_velocity.vx_mps, py::arg("vy_mps") = zero_velocity.vy_mps,
           py::arg("wz_radps") = zero_velocity.wz_radps)
      .def_readwrite("vx_mps", &ChassisVelocity::vx_mps)
      .def_readwrite("vy_mps", &ChassisVelocity::vy_mps)
      .def_readwrite("wz_radps", &ChassisVelocity::wz_radps);

  // Under stl.h, reading motor_commands returns a new list, so result.motor_commands.append(x)
  // leaves the C++ vector unchanged; assign a whole list instead.
  py::class_<DriveResult>(m, "DriveResult")
      .def(py::init([](std::vector<double> motor_commands, bool saturated) {
             // Any Python sequence of numbers converts to the vector, which is then moved into the
             // record rather than copied again.
             return DriveResult{std::move(motor_commands), saturated};
           }),
           py::arg("motor_commands") = std::vector<double>{}, py::arg("saturated") = false)
      .def_readwrite("motor_commands", &DriveResult::motor_commands)
      .def_readwrite("saturated", &DriveResult::saturated);

  // Serves as the default both for the VelocityPid keywords and for each of Drive's three PID
  // arguments.
  const VelocityPid pass_through{};
  py::class_<VelocityPid>(m, "VelocityPid")
      .def(py::init([](double kp, double ki, double kd, double kS, double kV, double kA, double derivative_alpha,
                       double anti_windup_gain) {
             // Assigning field by field leaves any member not set below at its default value,
             // independent of declaration order.
             VelocityPid pid;
             pid.kp = kp;
             pid.ki = ki;
             pid.kd = kd;
             pid.kS = kS;
             pid.kV = kV;
             pid.kA = kA;
             pid.derivative_alpha = derivative_alpha;
             pid.anti_windup_gain = anti_windup_gain;
             return pid;
           }),
           py::arg("kp") = pass_through.kp, py::arg("ki") = pass_through.ki, py::arg("kd") = pass_through.kd,
           py::arg("kS") = pass_through.kS, py::arg("kV") = pass_through.kV, py::arg("kA") = pass_through.kA,
           py::arg("derivative_alpha") = pass_through.derivative_alpha,
           py::arg("anti_windup_gain") = pass_through.anti_windup_gain)
      .def_readwrite("kp", &VelocityPid::kp)
      .def_readwrite("ki", &VelocityPid::ki)
      .def_readwrite("kd", &VelocityPid::kd)
      .def_readwrite("kS", &VelocityPid::kS)
      .def_readwrite("kV", &VelocityPid::kV)
      .def_readwrite("kA", &VelocityPid::kA)
      .def_readwrite("derivative_alpha", &VelocityPid::derivative_alpha)
      .def_readwrite("anti_windup_gain", &VelocityPid::anti_windup_gain);

  // Naming PyKinematics as the alias makes py::init<>() build the forwarding class, so a Python
  // subclass that defines __init__ must call IKinematics.__init__ for the overrides to be reached.
  py::class_<IKinematics, PyKinematics>(m, "IKinematics")
      .def(py::init<>())
      .def("apply_command", &IKinematics::applyCommand, py::arg("command"), py::arg("dt"))
      .def("estimate_velocity", &IKinematics::estimateVelocity)
      .def("hard_stop", &IKinematics::hardStop);

  // Same pattern as IKinematics; a subclass must override read_gyro, while yaw_axis and yaw_scale
  // are set as ordinary attributes.
  py::class_<Imu, PyImu>(m, "Imu")
      .def(py::init<>())
      .def("read_gyro", &Imu::readGyro)
      .def_readwrite("yaw_axis", &Imu::yaw_axis)
      .def_readwrite("yaw_scale", &Imu::yaw_scale);

  // Index 1 of keep_alive is the new Drive, 2 the kinematics and 3 the IMU; the PID arguments get
  // no such tie.
  py::class_<Drive>(m, "Drive")
      // The drive refers to its kinematics and IMU without owning them; the
      // Python objects (with their Python state, for subclasses) live as
      // long as the drive.
      .def(py::init<IKinematics&, Imu&, const VelocityPid&, const VelocityPid&, const VelocityPid&>(),
           py::arg("kinematics"), py::arg("imu"), py::arg("vx_pid") = pass_through, py::arg("vy_pid") = pass_through,
           py::arg("wz_pid") = pass_through, py::keep_alive<1, 2>(), py::keep_alive<1, 3>())
      // Copies, so that the drive's target can't be changed through them.
      .def_property_readonly("target_velocity", [](const Drive& drive) { return drive.target_velocity; })
      .def_readonly("measured_wz_radps", &Drive::measured_wz_radps);
}
