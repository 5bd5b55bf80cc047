#include "motion_completion.hpp"

#include "cycle_time.hpp"

namespace libvela::motion {

void complete(bool& finished, drive::Drive& drive, HardStopPolicy policy, bool suppress_hard_stop, double dt) {
  finished = true;
  // With Never, or UnlessSuppressed while the flag is set, only the zero command and one drive
  // update run.
  const bool hard_stop = policy == HardStopPolicy::Always ||
                         (policy == HardStopPolicy::UnlessSuppressed && !suppress_hard_stop);
  if (hard_stop) {
    drive.hardStop();
  }
  drive.setVelocity(drive::ChassisVelocity{0.0, 0.0, 0.0});
  drive.update(dt);
}

void holdFinished(drive::Drive& drive, double dt) {
  drive.setVelocity(drive::ChassisVelocity{0.0, 0.0, 0.0});
  if (foundation::isUsableDt(dt)) {
    drive.update(dt);
  }
}

}  // namespace libvela::motion
