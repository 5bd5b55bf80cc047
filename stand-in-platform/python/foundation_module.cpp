// Stand-in for the platform's foundation module: registers PidConfig in the
// shared type registry, where the module `motion` finds it.

#include <pybind11/pybind11.h>

#include "pid_config.hpp"

namespace py = pybind11;
using libvela::foundation::PidConfig;

PYBIND11_MODULE(foundation, m) {
  m.doc() = "Stand-in for the platform's foundation module: the PID gain record PidConfig";

  // Each keyword default is taken from a default-constructed PidConfig and fixed when the module
  // is imported.
  const PidConfig defaults{};
  // def_readwrite lets Python assign an int, which is stored as a double, for example kp = 2
  // becomes 2.0.
  py::class_<PidConfig>(m, "PidConfig")
      .def(py::init([](double kp, double ki, double kd, double integral_limit, double integral_deadband,
                       double derivative_alpha, double output_min, double output_max) {
             // Brace initialisation is positional, so two same-typed fields swapped in PidConfig's
             // declaration would compile and silently exchange values here.
             return PidConfig{kp, ki, kd, integral_limit, integral_deadband, derivative_alpha, output_min, output_max};
           }),
           py::arg("kp") = defaults.kp, py::arg("ki") = defaults.ki, py::arg("kd") = defaults.kd,
           py::arg("integral_limit") = defaults.integral_limit,
           py::arg("integral_deadband") = defaults.integral_deadband,
           py::arg("derivative_alpha") = defaults.derivative_alpha, py::arg("output_min") = defaults.output_min,
           py::arg("output_max") = defaults.output_max)
      .def_readwrite("kp", &PidConfig::kp)
      .def_readwrite("ki", &PidConfig::ki)
      .def_readwrite("kd", &PidConfig::kd)
      .def_readwrite("integral_limit", &PidConfig::integral_limit)
      .def_readwrite("integral_deadband", &PidConfig::integral_deadband)
      .def_readwrite("derivative_alpha", &PidConfig::derivative_alpha)
      .def_readwrite("output_min", &PidConfig::output_min)
      .def_readwrite("output_max", &PidConfig::output_max)
      .def("__repr__", [](const PidConfig& c) {
        // This is Python's str.format with !r, so each double prints through float repr, for
        // example kp=2 shows as kp=2.0.
        return py::str(
                   "PidConfig(kp={!r}, ki={!r}, kd={!r}, integral_limit={!r}, integral_deadband={!r}, "
                   "derivative_alpha={!r}, output_min={!r}, output_max={!r})")
            .format(c.kp, c.ki, c.kd, c.integral_limit, c.integral_deadband, c.derivative_alpha, c.output_min,
                    c.output_max);
      });
}
