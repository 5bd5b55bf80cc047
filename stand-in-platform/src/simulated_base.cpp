#include "simulated_base.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace libvela::sim {

WheelSpeeds wheelSpeedsFor(const drive::ChassisVelocity& velocity, double wheel_lever_arm_m) {
  const double turn_mps = wheel_lever_arm_m * velocity.wz_radps;
  return {
      velocity.vx_mps - velocity.vy_mps - turn_mps,
      velocity.vx_mps + velocity.vy_mps + turn_mps,
      velocity.vx_mps + velocity.vy_mps - turn_mps,
      velocity.vx_mps - velocity.vy_mps + turn_mps,
  };
}

drive::ChassisVelocity chassisVelocityOf(const WheelSpeeds& wheels, double wheel_lever_arm_m) {
  const auto [front_left, front_right, rear_left, rear_right] = wheels;
  return {
      (front_left + front_right + rear_left + rear_right) / 4.0,
      (-front_left + front_right + rear_left - rear_right) / 4.0,
      (-front_left + front_right - rear_left + rear_right) / (4.0 * wheel_lever_arm_m),
  };
}

namespace {

// A base that cannot exist would only turn every pose into NaN or run its
// wheels backwards; refuse it where it is made. Written as negated
// comparisons so that NaN settings are refused too.
const SimulatedBaseConfig& checked(const SimulatedBaseConfig& config) {
  if (!(config.wheel_lever_arm_m > 0.0)) {
    throw std::invalid_argument("SimulatedBase: wheel_lever_arm_m must be positive");
  }
  if (!(config.max_wheel_speed_mps > 0.0)) {
    throw std::invalid_argument("SimulatedBase: max_wheel_speed_mps must be positive");
  }
  if (!(config.lag_time_constant_s >= 0.0)) {
    throw std::invalid_argument("SimulatedBase: lag_time_constant_s must be >= 0");
  }
  return config;
}

}  // namespace

SimulatedBase::SimulatedBase(const SimulatedBaseConfig& config) : config_(checked(config)) {}

drive::DriveResult SimulatedBase::applyCommand(const drive::ChassisVelocity& command, double dt) {
  WheelSpeeds wheel_commands = wheelSpeedsFor(command, config_.wheel_lever_arm_m);

  // Scaling all four wheels together keeps the direction of travel and only
  // slows the base down.
  double peak_mps = 0.0;
  for (const double speed : wheel_commands) {
    peak_mps = std::max(peak_mps, std::abs(speed));
  }
  const bool saturated = peak_mps > config_.max_wheel_speed_mps;
  if (saturated) {
    const double scale = config_.max_wheel_speed_mps / peak_mps;
    for (double& speed : wheel_commands) {
      speed *= scale;
    }
  }

  if (dt > 0.0) {
    // Exact step of the first-order lag for a command held over dt.
    const double follow = config_.lag_time_constant_s > 0.0 ? 1.0 - std::exp(-dt / config_.lag_time_constant_s)
                                                             : 1.0;
    for (std::size_t i = 0; i < wheel_speeds_mps_.size(); ++i) {
      wheel_speeds_mps_[i] += follow * (wheel_commands[i] - wheel_speeds_mps_[i]);
    }

    // The body velocity is rotated into the world frame at the heading
    // halfway through the step, which keeps arcs on their circle.
    const drive::ChassisVelocity body = bodyVelocity();
    const double mid_heading_rad = heading_rad_ + 0.5 * body.wz_radps * dt;
    const double c = std::cos(mid_heading_rad);
    const double s = std::sin(mid_heading_rad);
    x_m_ += (c * body.vx_mps - s * body.vy_mps) * dt;
    y_m_ += (s * body.vx_mps + c * body.vy_mps) * dt;
    heading_rad_ += body.wz_radps * dt;
  }

  return drive::DriveResult{{wheel_commands.begin(), wheel_commands.end()}, saturated};
}

void SimulatedBase::stopWheels() { wheel_speeds_mps_.fill(0.0); }

drive::ChassisVelocity SimulatedBase::bodyVelocity() const {
  return chassisVelocityOf(wheel_speeds_mps_, config_.wheel_lever_arm_m);
}

drive::DriveResult SimKinematics::applyCommand(const drive::ChassisVelocity& command, double dt) {
  return base_->applyCommand(command, dt);
}

drive::ChassisVelocity SimKinematics::estimateVelocity() { return base_->bodyVelocity(); }

void SimKinematics::hardStop() { base_->stopWheels(); }

std::array<float, 3> SimGyro::readGyro() {
  return {0.0f, 0.0f, static_cast<float>(base_->bodyVelocity().wz_radps)};
}

void SimOdometry::update(double /*dt*/) {
  // The base integrates its own motion; the estimate only catches up here,
  // so reads between two updates agree with each other.
  x_m_ = base_->x();
  y_m_ = base_->y();
  heading_rad_ = base_->heading();
}

odometry::OdometryPose SimOdometry::getPose() const {
  return {static_cast<float>(x_m_), static_cast<float>(y_m_), 0.0f, static_cast<float>(getHeading())};
}

double SimOdometry::getHeading() const { return std::remainder(heading_rad_, 2.0 * std::numbers::pi); }

double SimOdometry::getAbsoluteHeading() const { return heading_rad_; }

}  // namespace libvela::sim
