// Stand-in for the platform's odometry module: the pose record and the
// odometry interface, subclassable from Python.

#include <pybind11/pybind11.h>

#include "odometry.hpp"
#include "python_override.hpp"

namespace py = pybind11;
using libvela::odometry::IOdometry;
using libvela::odometry::OdometryPose;
using libvela::standin::callPureOverride;

namespace {

// Forwards the motions' calls to the methods of a Python subclass.
class PyOdometry : public IOdometry {
 public:
  // update returns nothing, so pybind11's own macro is enough here; there is no result to convert
  // or report on.
  void update(double dt) override { PYBIND11_OVERRIDE_PURE(void, IOdometry, update, dt); }
  OdometryPose getPose() const override {
    // Routed through callPureOverride so that a Python get_pose returning anything but an
    // OdometryPose raises TypeError naming "odometry.OdometryPose" and the type actually returned.
    return callPureOverride<OdometryPose, IOdometry>(this, "IOdometry", "get_pose", "odometry.OdometryPose");
  }
  double getHeading() const override {
    return callPureOverride<double, IOdometry>(this, "IOdometry", "get_heading", "float");
  }
  double getAbsoluteHeading() const override {
    return callPureOverride<double, IOdometry>(this, "IOdometry", "get_absolute_heading", "float");
  }
};

}  // namespace

PYBIND11_MODULE(odometry, m) {
  m.doc() = "Stand-in for the platform's odometry module: IOdometry and its pose record";

  // The value-initialised record supplies the keyword defaults, so OdometryPose() from Python
  // equals a default-constructed C++ pose.
  const OdometryPose origin{};
  py::class_<OdometryPose>(m, "OdometryPose")
      .def(py::init([](float x_m, float y_m, float z_m, float heading_rad) {
             return OdometryPose{x_m, y_m, z_m, heading_rad};
           }),
           py::arg("x_m") = origin.x_m, py::arg("y_m") = origin.y_m, py::arg("z_m") = origin.z_m,
           py::arg("heading_rad") = origin.heading_rad)
      .def_readwrite("x_m", &OdometryPose::x_m)
      .def_readwrite("y_m", &OdometryPose::y_m)
      .def_readwrite("z_m", &OdometryPose::z_m)
      .def_readwrite("heading_rad", &OdometryPose::heading_rad);

  // With PyOdometry as the alias, Python subclasses of IOdometry can be handed to C++ as
  // IOdometry, and C++ calls on them reach the snake_case Python methods through the trampoline.
  py::class_<IOdometry, PyOdometry>(m, "IOdometry")
      .def(py::init<>())
      .def("update", &IOdometry::update, py::arg("dt"))
      .def("get_pose", &IOdometry::getPose)
      .def("get_heading", &IOdometry::getHeading)
      .def("get_absolute_heading", &IOdometry::getAbsoluteHeading);
}
