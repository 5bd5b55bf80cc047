#pragma once

#include "drive.hpp"

namespace libvela::motion {

/// Whether a motion's completion hard-stops the drive.
enum class HardStopPolicy {
  /// Hard stop unless the motion's suppress flag is set.
  UnlessSuppressed,
  Always,
  Never,
};

/// The completing cycle of a motion (dt > 0): marks it finished, hard-stops
/// the drive by `policy`, then commands zero velocity and runs one drive
/// update, so the velocity loops start that update from reset state.
void complete(bool& finished, drive::Drive& drive, HardStopPolicy policy, bool suppress_hard_stop, double dt);

/// Every update of a finished motion: commands zero velocity, and runs the
/// drive update only when dt is usable, so a bad dt never reaches the
/// drive's loops.
void holdFinished(drive::Drive& drive, double dt);

}  // namespace libvela::motion
