/*
 * Runs the chassis velocity loop: each update reads the gyro, keeps its scaled yaw rate, consults
 * the global veto hook, then runs one VelocityPid per axis against the kinematics' measured
 * velocity and applies the command. The stored yaw rate is shared state: estimateVelocity reports
 * it as wz.
 */
#include "drive.hpp"

#include <limits>

#include "drive_switches.hpp"

namespace libvela::drive {
namespace {

// yaw_axis 1 picks x, 2 picks y, and any other value, 0 and negatives included, picks z.
float selectYawRate(const std::array<float, 3>& rates, std::int32_t yaw_axis) {
  switch (yaw_axis) {
    case 1: return rates[0];
    case 2: return rates[1];
    default: return rates[2];
  }
}

}  // namespace

Drive::Drive(IKinematics& kinematics_ref, Imu& imu_ref, const VelocityPid& vx, const VelocityPid& vy,
             const VelocityPid& wz)
    : kinematics(&kinematics_ref), target_velocity{}, imu(&imu_ref), vx_pid(vx), vy_pid(vy), wz_pid(wz) {}

void Drive::setVelocity(const ChassisVelocity& velocity) { target_velocity = velocity; }

DriveResult Drive::update(double dt) {
  // The gyro is read even in a vetoed cycle, so estimateVelocity() stays fresh.
  const std::array<float, 3> rates = imu->readGyro();
  measured_wz_radps = selectYawRate(rates, imu->yaw_axis) * imu->yaw_scale;

  // A veto returns an empty result before any PID step, so the loops' state stays untouched and
  // saturated reads false.
  if (const CommandVetoHook hook = commandVetoHook();
      hook != nullptr && hook(target_velocity.vx_mps, target_velocity.vy_mps, target_velocity.wz_radps)) {
    return DriveResult{};
  }

  const ChassisVelocity measured = kinematics->estimateVelocity();
  // With an infinite limit the PID clamp never acts here.
  constexpr double kNoLimit = std::numeric_limits<double>::infinity();
  const ChassisVelocity command{
      vx_pid.calculate(target_velocity.vx_mps, 0.0, measured.vx_mps, dt, kNoLimit),
      vy_pid.calculate(target_velocity.vy_mps, 0.0, measured.vy_mps, dt, kNoLimit),
      wz_pid.calculate(target_velocity.wz_radps, 0.0, static_cast<double>(measured_wz_radps), dt, kNoLimit),
  };
  return kinematics->applyCommand(command, dt);
}

void Drive::hardStop() {
  // Zeroing the target first means a later update without setVelocity commands zero.
  target_velocity = ChassisVelocity{};
  resetVelocityPids();
  kinematics->hardStop();
}

void Drive::resetVelocityPids() {
  vx_pid.reset();
  vy_pid.reset();
  wz_pid.reset();
}

ChassisVelocity Drive::estimateVelocity() const {
  ChassisVelocity estimate = kinematics->estimateVelocity();
  // Before any update this is 0.
  estimate.wz_radps = static_cast<double>(measured_wz_radps);
  return estimate;
}

}  // namespace libvela::drive
