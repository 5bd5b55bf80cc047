#include "profiled_pid.hpp"

#include "cycle_time.hpp"
#include "trapezoidal_profile.hpp"

namespace libvela::motion {

ProfiledPid::ProfiledPid(const foundation::PidConfig& pid_config, double feed_forward,
                         const ProfileConstraints& limits)
    : velocity_ff(feed_forward), constraints(limits), pid(pid_config) {}

void ProfiledPid::restart(double target, double initial_velocity) {
  setpoint = ProfileState{0.0, initial_velocity};
  pid.reset();
  goal = ProfileState{target, 0.0};
}

double ProfiledPid::calculate(double measurement, double dt) {
  if (!foundation::isUsableDt(dt)) {
    return 0.0;
  }
  // Assigned only after the profile returns, so a throw leaves the setpoint as it was.
  setpoint = TrapezoidalProfile::calculate(dt, setpoint, goal, constraints);
  const double error = setpoint.position - measurement;
  return setpoint.velocity * velocity_ff + pid.calculate(error, dt);
}

}  // namespace libvela::motion
