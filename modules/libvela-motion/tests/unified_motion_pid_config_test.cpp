/*
 * Checks that a default-constructed UnifiedMotionPidConfig holds the values of a fixed tuning
 * table, and that its members are declared in that table's order. The two fields() overloads
 * flatten a PID block or an axis-constraint block into an array, so each group is compared whole
 * in one EXPECT_EQ, and a failure prints every value side by side.
 */
#include "unified_motion_pid_config.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include <gtest/gtest.h>

namespace libvela::motion {
namespace {

// Lists the members in the same order as the expected arrays below, so element i of both arrays
// always refers to the same gain or limit.
std::array<double, 8> fields(const foundation::PidConfig& pid) {
  return {pid.kp, pid.ki, pid.kd, pid.integral_limit, pid.integral_deadband, pid.derivative_alpha, pid.output_min,
          pid.output_max};
}

std::array<double, 3> fields(const AxisConstraints& axis) {
  return {axis.max_velocity, axis.acceleration, axis.deceleration};
}

TEST(UnifiedMotionPidConfigTest, DefaultsAreTheTuningTable) {
  const UnifiedMotionPidConfig config;

  EXPECT_EQ(fields(config.distance), (std::array<double, 8>{2.0, 0.0, 0.5, 10.0, 0.01, 0.3, -10.0, 10.0}));
  EXPECT_EQ(fields(config.heading), (std::array<double, 8>{2.0, 0.0, 0.3, 10.0, 0.01, 0.3, -10.0, 10.0}));
  EXPECT_EQ(config.velocity_ff, 1.0);
  EXPECT_EQ(config.saturation_derating_factor, 0.9);
  EXPECT_EQ(config.saturation_min_scale, 0.2);
  EXPECT_EQ(config.saturation_recovery_rate, 0.03);
  EXPECT_EQ(config.heading_saturation_derating_factor, 0.85);
  EXPECT_EQ(config.heading_min_scale, 0.25);
  EXPECT_EQ(config.heading_recovery_rate, 0.05);
  // The type is checked at compile time, so a change to a floating type fails the build instead of
  // still passing the comparison with 5.
  static_assert(std::is_same_v<decltype(UnifiedMotionPidConfig::saturation_hold_cycles), std::int32_t>);
  EXPECT_EQ(config.saturation_hold_cycles, 5);
  EXPECT_EQ(config.saturation_recovery_threshold, 0.95);
  EXPECT_EQ(config.distance_tolerance_m, 0.01);
  EXPECT_EQ(config.angle_tolerance_rad, 0.035);
  EXPECT_EQ(config.heading_saturation_error_rad, 0.01);
  EXPECT_EQ(config.heading_recovery_error_rad, 0.005);
  // Copies the three axes into an initializer list; every axis defaults to zero for each of its
  // three limits.
  for (const AxisConstraints& axis : {config.linear, config.lateral, config.angular}) {
    EXPECT_EQ(fields(axis), (std::array<double, 3>{0.0, 0.0, 0.0}));
  }
}

TEST(UnifiedMotionPidConfigTest, FieldsAreInTableOrder) {
  using C = UnifiedMotionPidConfig;
  const std::array<std::size_t, 18> offsets = {
      offsetof(C, distance),
      offsetof(C, heading),
      offsetof(C, velocity_ff),
      offsetof(C, saturation_derating_factor),
      offsetof(C, saturation_min_scale),
      offsetof(C, saturation_recovery_rate),
      offsetof(C, heading_saturation_derating_factor),
      offsetof(C, heading_min_scale),
      offsetof(C, heading_recovery_rate),
      offsetof(C, saturation_hold_cycles),
      offsetof(C, saturation_recovery_threshold),
      offsetof(C, distance_tolerance_m),
      offsetof(C, angle_tolerance_rad),
      offsetof(C, heading_saturation_error_rad),
      offsetof(C, heading_recovery_error_rad),
      offsetof(C, linear),
      offsetof(C, lateral),
      offsetof(C, angular),
  };
  // Starts at 1 so that each offset is compared with its predecessor; strictly rising offsets mean
  // declaration order matches the list, and the message names the later field's index.
  for (std::size_t i = 1; i < offsets.size(); ++i) {
    EXPECT_LT(offsets[i - 1], offsets[i]) << "field " << i;
  }
}

}  // namespace
}  // namespace libvela::motion
