#pragma once

namespace libvela::drive {

/// Answers true to veto a command (vx_mps, vy_mps, wz_radps) for one cycle.
using CommandVetoHook = bool (*)(double vx_mps, double vy_mps, double wz_radps);

// Both switches belong to the module that links this library and runs the
// drive loop (the motion module); another module linking it holds its own
// copy, which that module's code alone sees.

/// Flag: true while the drive runs in speed mode, where the
/// back-EMF distance and angle measurements are unavailable. False at load.
bool& bemfDisabledFlag();

/// Hook consulted by every Drive::update; null at load.
CommandVetoHook& commandVetoHook();

}  // namespace libvela::drive
