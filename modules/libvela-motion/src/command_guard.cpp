/*
 * Keeps non-finite chassis commands away from the drive: a command failing isFiniteCommand is
 * swapped for a zero velocity, warned about at most once until rearm(), then set on the drive,
 * which is stepped once.
 */
#include "command_guard.hpp"

#include <cmath>

#include "motion_warning.hpp"

namespace libvela::motion {

bool isFiniteCommand(const drive::ChassisVelocity& command) {
  return std::isfinite(command.vx_mps) && std::isfinite(command.vy_mps) && std::isfinite(command.wz_radps);
}

DriveStep CommandGuard::handToDrive(drive::Drive& drive, const drive::ChassisVelocity& command, double dt) {
  drive::ChassisVelocity sent = command;
  if (!isFiniteCommand(command)) {
    sent = drive::ChassisVelocity{0.0, 0.0, 0.0};
    if (!warned_ && file_ != nullptr) {
      warnFromFile(file_, "{}: command vx={} vy={} wz={} is not finite; stopping for this cycle instead", motion_name_,
                   command.vx_mps, command.vy_mps, command.wz_radps);
    }
    warned_ = true;
  }
  drive.setVelocity(sent);
  // Returns what was actually sent, so a refused command shows up as zeros.
  return DriveStep{sent, drive.update(dt)};
}

}  // namespace libvela::motion
