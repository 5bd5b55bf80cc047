#pragma once

#include <vector>

namespace libvela::drive {

/// Outcome of one Drive::update: what the kinematics sent to the motors and
/// whether it had to limit the command.
struct DriveResult {
  std::vector<double> motor_commands;
  bool saturated = false;
};

}  // namespace libvela::drive
