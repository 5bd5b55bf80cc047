// Which numbers of a PID record and an axis a motion takes: never a NaN, and
// an infinity only where the command it feeds stays finite.

#include "tuning_check.hpp"

#include <ostream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "motion_test_support.hpp"

namespace libvela::motion {
namespace {

using foundation::PidConfig;
using testing::kInf;
using testing::kNaN;

struct PidFieldCase {
  PidUse use;
  const char* field;
  double PidConfig::* member;
  double value;
  /// The refusal's text after "LinearMotion: heading."; empty when taken.
  std::string refusal;
};

void PrintTo(const PidFieldCase& c, std::ostream* os) {
  *os << (c.use == PidUse::Command ? "command " : "correction ") << c.field << " = " << c.value;
}

class PidFieldTest : public ::testing::TestWithParam<PidFieldCase> {};

TEST_P(PidFieldTest, IsTakenOrRefusedNamingTheField) {
  const PidFieldCase& c = GetParam();
  PidConfig pid = UnifiedMotionPidConfig{}.heading;
  pid.*c.member = c.value;
  if (c.refusal.empty()) {
    EXPECT_NO_THROW(requireUsablePid(pid, c.use, "LinearMotion", "heading"));
    return;
  }
  try {
    requireUsablePid(pid, c.use, "LinearMotion", "heading");
    ADD_FAILURE() << "taken";
  } catch (const std::invalid_argument& error) {
    EXPECT_EQ(std::string(error.what()), "LinearMotion: heading." + c.refusal);
  }
}

constexpr PidUse kCommand = PidUse::Command;
constexpr PidUse kCorrection = PidUse::ProfileCorrection;

INSTANTIATE_TEST_SUITE_P(
    Fields, PidFieldTest,
    ::testing::Values(
        // An infinite kp corrects bang-bang where the speed clamp follows; as
        // the command itself it gives inf × 0 on a zero error.
        PidFieldCase{kCorrection, "kp", &PidConfig::kp, kInf, ""},
        PidFieldCase{kCorrection, "kp", &PidConfig::kp, -kInf, ""},
        PidFieldCase{kCorrection, "kp", &PidConfig::kp, kNaN, "kp must be a number (got nan)"},
        PidFieldCase{kCommand, "kp", &PidConfig::kp, kInf, "kp must be finite (got inf)"},
        PidFieldCase{kCommand, "kp", &PidConfig::kp, kNaN, "kp must be finite (got nan)"},
        // ki and kd multiply an integral and a derivative that start at 0.
        PidFieldCase{kCorrection, "ki", &PidConfig::ki, kInf, "ki must be finite (got inf)"},
        PidFieldCase{kCommand, "ki", &PidConfig::ki, -kInf, "ki must be finite (got -inf)"},
        PidFieldCase{kCorrection, "kd", &PidConfig::kd, -kInf, "kd must be finite (got -inf)"},
        PidFieldCase{kCommand, "kd", &PidConfig::kd, kNaN, "kd must be finite (got nan)"},
        // +inf is no limit; −inf would clamp the integral to −inf.
        PidFieldCase{kCommand, "integral_limit", &PidConfig::integral_limit, kInf, ""},
        PidFieldCase{kCorrection, "integral_limit", &PidConfig::integral_limit, -kInf,
                     "integral_limit must be finite or +inf (got -inf)"},
        PidFieldCase{kCommand, "integral_limit", &PidConfig::integral_limit, kNaN,
                     "integral_limit must be finite or +inf (got nan)"},
        PidFieldCase{kCommand, "integral_deadband", &PidConfig::integral_deadband, kInf, ""},
        PidFieldCase{kCommand, "integral_deadband", &PidConfig::integral_deadband, -kInf, ""},
        PidFieldCase{kCorrection, "integral_deadband", &PidConfig::integral_deadband, kNaN,
                     "integral_deadband must be a number (got nan)"},
        // Clamped into [0, 1] when used.
        PidFieldCase{kCommand, "derivative_alpha", &PidConfig::derivative_alpha, kInf, ""},
        PidFieldCase{kCommand, "derivative_alpha", &PidConfig::derivative_alpha, -kInf, ""},
        PidFieldCase{kCommand, "derivative_alpha", &PidConfig::derivative_alpha, kNaN,
                     "derivative_alpha must be a number (got nan)"},
        // Infinite bounds on the open side are no bounds; on the other side
        // they make every output infinite, which only a speed clamp catches.
        PidFieldCase{kCommand, "output_min", &PidConfig::output_min, -kInf, ""},
        PidFieldCase{kCommand, "output_min", &PidConfig::output_min, kInf,
                     "output_min must be finite or -inf (got inf)"},
        PidFieldCase{kCorrection, "output_min", &PidConfig::output_min, kInf, ""},
        PidFieldCase{kCorrection, "output_min", &PidConfig::output_min, kNaN, "output_min must be a number (got nan)"},
        PidFieldCase{kCommand, "output_max", &PidConfig::output_max, kInf, ""},
        PidFieldCase{kCommand, "output_max", &PidConfig::output_max, -kInf,
                     "output_max must be finite or +inf (got -inf)"},
        PidFieldCase{kCorrection, "output_max", &PidConfig::output_max, -kInf, ""},
        PidFieldCase{kCommand, "output_max", &PidConfig::output_max, kNaN,
                     "output_max must be finite or +inf (got nan)"}));

TEST(PidFieldTest, FiniteRecordsAreTakenWhateverTheirValues) {
  // Finite values are never judged here, however odd: crossed bounds, a
  // negative limit or gain.
  const PidConfig odd{-3.0, -1.0, -0.5, -2.0, -1.0, 7.0, 5.0, 1.0};
  EXPECT_NO_THROW(requireUsablePid(odd, kCommand, "LinearMotion", "heading"));
  EXPECT_NO_THROW(requireUsablePid(odd, kCorrection, "LinearMotion", "heading"));
  EXPECT_NO_THROW(requireUsablePid(PidConfig{}, kCommand, "LinearMotion", "heading"));  // ±inf output bounds
}

TEST(AxisCheckTest, RefusesOnlyNaNAndLeavesEveryOtherValueToTheProfile) {
  for (double AxisConstraints::* member :
       {&AxisConstraints::max_velocity, &AxisConstraints::acceleration, &AxisConstraints::deceleration}) {
    for (const double value : {kInf, -kInf, 0.0, -1.0}) {
      AxisConstraints axis{1.0, 1.0, 0.0};
      axis.*member = value;
      EXPECT_NO_THROW(requireUsableAxis(axis, "TurnMotion", "angular")) << value;
    }
  }
  const std::vector<std::pair<double AxisConstraints::*, std::string>> named = {
      {&AxisConstraints::max_velocity, "max_velocity"},
      {&AxisConstraints::acceleration, "acceleration"},
      {&AxisConstraints::deceleration, "deceleration"},
  };
  for (const auto& [member, name] : named) {
    AxisConstraints axis{1.0, 1.0, 0.0};
    axis.*member = kNaN;
    try {
      requireUsableAxis(axis, "TurnMotion", "angular");
      ADD_FAILURE() << name << " taken";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), "TurnMotion: angular." + name + " must be a number (got nan)");
    }
  }
}

}  // namespace
}  // namespace libvela::motion
