#pragma once

#include <pybind11/pybind11.h>

#include <memory>

#include "drive.hpp"
#include "motion.hpp"
#include "motion_context.hpp"
#include "odometry.hpp"
#include "unified_motion_pid_config.hpp"

namespace libvela::motion::python {

/// Binds the one constructor of a motion class,
/// `MotionT(drive, odometry, pid_config, config)`: the config is copied, the
/// other three are referred to by the motion, which does not own them, so
/// the Python object keeps all three alive.
template <typename MotionT, typename ConfigT>
void defineMotionConstructor(pybind11::class_<MotionT, Motion, std::shared_ptr<MotionT>>& cls) {
  namespace py = pybind11;
  cls.def(py::init([](drive::Drive& drive, odometry::IOdometry& odometry, const UnifiedMotionPidConfig& pid_config,
                      const ConfigT& config) {
            return std::make_shared<MotionT>(MotionContext{drive, odometry, pid_config}, config);
          }),
          py::arg("drive"), py::arg("odometry"), py::arg("pid_config"), py::arg("config"), py::keep_alive<1, 2>(),
          py::keep_alive<1, 3>(), py::keep_alive<1, 4>());
}

}  // namespace libvela::motion::python
