#pragma once

#include <pybind11/pybind11.h>

// The registration functions of the module `motion`, one per class family;
// the module body runs them in a fixed order (see motion_module.cpp).
namespace libvela::motion::python {

/// AxisConstraints, UnifiedMotionPidConfig and the abstract Motion.
void registerMotionBase(pybind11::module_& m);
/// LinearAxis, LinearMotionConfig, LinearMotionTelemetry and LinearMotion.
void registerLinearMotion(pybind11::module_& m);
/// LineFollowCorrectionMode, DirectionalLineFollowMotionConfig,
/// DirectionalLineFollowMotionTelemetry and DirectionalLineFollowMotion.
void registerDirectionalLineFollowMotion(pybind11::module_& m);
/// DiagonalMotionConfig, DiagonalMotionTelemetry and DiagonalMotion.
void registerDiagonalMotion(pybind11::module_& m);
/// TurnConfig and TurnMotion.
void registerTurnMotion(pybind11::module_& m);
/// ArcMotionConfig, ArcMotionTelemetry and ArcMotion.
void registerArcMotion(pybind11::module_& m);
/// SplineMotionConfig, SplineMotionTelemetry and SplineMotion.
void registerSplineMotion(pybind11::module_& m);

}  // namespace libvela::motion::python
