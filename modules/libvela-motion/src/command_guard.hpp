#pragma once

#include "chassis_velocity.hpp"
#include "drive.hpp"
#include "drive_result.hpp"

namespace libvela::motion {

/// One cycle's command as the drive received it, and the drive's result.
struct DriveStep {
  drive::ChassisVelocity command;
  drive::DriveResult result;
};

/// The last check between a motion's control law and the drive.
///
/// A command with a NaN or infinite component is never handed on: in the
/// drive's loops it would stay in the integrals and filters, and on a real
/// base it reaches the motors. A stop (0, 0, 0) goes to the drive for that
/// cycle instead. Finite commands pass bit for bit. Any number that turns
/// bad mid-run (a tolerance or derating setting read live, a reading the
/// motion cannot ride over) ends here, whichever motion it reaches.
class CommandGuard {
 public:
  /// `motion_name` heads the warning; `file` is the motion's source file,
  /// by which the log filter passes it. A null `file` keeps the guard
  /// silent, for the motions that never log.
  CommandGuard(const char* motion_name, const char* file) : motion_name_(motion_name), file_(file) {}

  /// Every start calls it: the first refused command after it warns again.
  void rearm() { warned_ = false; }

  /// Sets the drive's velocity to `command`, or to a stop when a component
  /// is not finite (warning once per start), and runs one Drive::update(dt).
  DriveStep handToDrive(drive::Drive& drive, const drive::ChassisVelocity& command, double dt);

 private:
  const char* motion_name_;
  const char* file_;
  bool warned_ = false;
};

/// Whether all three components are finite.
bool isFiniteCommand(const drive::ChassisVelocity& command);

}  // namespace libvela::motion
