// Every number a motion copies from its config or its tuning record, set to
// NaN, +inf or -inf, on every motion: the motion refuses it where it takes
// it (construction or start) with a message naming the field, or its profile
// refuses it as it refuses a finite bad limit, or the motion runs with it and
// hands the drive a finite command on every cycle, never a stop in its place.

#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "arc_motion.hpp"
#include "command_guard.hpp"
#include "diagonal_motion.hpp"
#include "directional_line_follow_motion.hpp"
#include "fake_platform.hpp"
#include "linear_motion.hpp"
#include "motion_test_support.hpp"
#include "spline_motion.hpp"
#include "turn_motion.hpp"

namespace libvela::motion {
namespace {

using testing::kInf;
using testing::kNaN;

/// A tuning record and a config of every motion that run to their targets
/// on the ideal base; each case spoils one number of them.
struct Scenario {
  // Each scenario on its own finishes on the ideal base. A case changes exactly one number, or the
  // few listed together, and everything else stays as here.
  Scenario() {
    tuning.linear = AxisConstraints{0.5, 1.0, 0.0};
    tuning.lateral = AxisConstraints{0.5, 1.0, 0.0};
    tuning.angular = AxisConstraints{2.0, 4.0, 0.0};
    linear.distance_m = 0.5;
    lateral.axis = LinearAxis::Lateral;
    // Negative distance on the lateral axis, so the lateral runs also cover the reverse direction.
    lateral.distance_m = -0.4;
    diagonal.angle_rad = 0.5;
    diagonal.distance_m = 0.5;
    turn.target_angle_rad = 1.5;
    turn.kS = 0.1;
    arc.radius_m = 0.5;
    arc.arc_angle_rad = 1.0;
    spline.waypoints_m = {{0.6, 0.0}, {0.9, 0.3}};
    line.heading_speed = 0.5;
    line.strafe_speed = 0.1;
    line.correction_mode = LineFollowCorrectionMode::Lateral;
    // With a distance target of 0.3 m the line follower ends by itself, so its runs finish within
    // the cycle limit like the others.
    line.has_distance_target = true;
    line.distance_m = 0.3;
  }

  // Every motion's context is built from this one record, so a spoilt tuning number reaches
  // whichever motion kind the case builds.
  UnifiedMotionPidConfig tuning;
  LinearMotionConfig linear;
  LinearMotionConfig lateral;
  DiagonalMotionConfig diagonal;
  TurnConfig turn;
  ArcMotionConfig arc;
  SplineMotionConfig spline;
  DirectionalLineFollowMotionConfig line;
};

using SetNumber = std::function<void(Scenario&, double)>;
using MakeMotion = std::function<std::unique_ptr<Motion>(const MotionContext&, const Scenario&)>;

// The dotted name doubles as the field name in the refusal message and as part of the test name.
// The setter writes the value into a scenario.
struct Field {
  std::string name;
  SetNumber set;
};

struct MotionKind {
  std::string label;
  /// The name the motion's messages start with.
  std::string motion_name;
  // Builds the motion from a context and a scenario, and may throw std::invalid_argument when it
  // refuses a number.
  MakeMotion make;
  /// The config fields of this motion that are numbers it copies.
  std::vector<Field> config_fields;
};

/// The fields of one record of the tuning record, named "<record>.<field>".
template <typename Record>
std::vector<Field> recordFields(const std::string& record, Record UnifiedMotionPidConfig::* member,
                                const std::vector<std::pair<std::string, double Record::*>>& fields) {
  std::vector<Field> out;
  for (const auto& [name, field] : fields) {
    // Two member pointers: member picks the record inside the tuning record, field picks the
    // number inside it. For example ("heading", &heading) with ("kp", &kp) gives "heading.kp",
    // which writes s.tuning.heading.kp.
    out.push_back(Field{record + "." + name, [member, field](Scenario& s, double v) { (s.tuning.*member).*field = v; }});
  }
  return out;
}

std::vector<Field> pidFields(const std::string& record, foundation::PidConfig UnifiedMotionPidConfig::* member) {
  using foundation::PidConfig;
  return recordFields<PidConfig>(record, member,
                                 {{"kp", &PidConfig::kp},
                                  {"ki", &PidConfig::ki},
                                  {"kd", &PidConfig::kd},
                                  {"integral_limit", &PidConfig::integral_limit},
                                  {"integral_deadband", &PidConfig::integral_deadband},
                                  {"derivative_alpha", &PidConfig::derivative_alpha},
                                  {"output_min", &PidConfig::output_min},
                                  {"output_max", &PidConfig::output_max}});
}

std::vector<Field> axisFields(const std::string& record, AxisConstraints UnifiedMotionPidConfig::* member) {
  return recordFields<AxisConstraints>(record, member,
                                       {{"max_velocity", &AxisConstraints::max_velocity},
                                        {"acceleration", &AxisConstraints::acceleration},
                                        {"deceleration", &AxisConstraints::deceleration}});
}

/// The numbers of the tuning record that motions copy (gains, feed-forward,
/// axis limits); the tolerances and derating settings are read live and
/// checked where the command meets the drive instead.
std::vector<Field> tuningFields() {
  std::vector<Field> out;
  // The fields are moved in, so their std::function setters are not copied again.
  const auto append = [&out](std::vector<Field> fields) {
    out.insert(out.end(), std::make_move_iterator(fields.begin()), std::make_move_iterator(fields.end()));
  };
  append(pidFields("distance", &UnifiedMotionPidConfig::distance));
  append(pidFields("heading", &UnifiedMotionPidConfig::heading));
  // velocity_ff is a single number rather than a record, so it is added by hand without a record
  // prefix.
  out.push_back(Field{"velocity_ff", [](Scenario& s, double v) { s.tuning.velocity_ff = v; }});
  append(axisFields("linear", &UnifiedMotionPidConfig::linear));
  append(axisFields("lateral", &UnifiedMotionPidConfig::lateral));
  append(axisFields("angular", &UnifiedMotionPidConfig::angular));
  return out;
}

// Forward and lateral linear share a motion_name but not a label. Labels must stay unique because
// they start every test name and kindNamed looks kinds up by them.
std::vector<MotionKind> motionKinds() {
  return {
      {"Linear", "LinearMotion",
       [](const MotionContext& c, const Scenario& s) { return std::make_unique<LinearMotion>(c, s.linear); },
       {{"speed_scale", [](Scenario& s, double v) { s.linear.speed_scale = v; }}}},
      {"LinearLateral", "LinearMotion",
       [](const MotionContext& c, const Scenario& s) { return std::make_unique<LinearMotion>(c, s.lateral); },
       {{"speed_scale", [](Scenario& s, double v) { s.lateral.speed_scale = v; }}}},
      {"Diagonal", "DiagonalMotion",
       [](const MotionContext& c, const Scenario& s) { return std::make_unique<DiagonalMotion>(c, s.diagonal); },
       {{"speed_scale", [](Scenario& s, double v) { s.diagonal.speed_scale = v; }}}},
      {"Turn", "TurnMotion",
       [](const MotionContext& c, const Scenario& s) { return std::make_unique<TurnMotion>(c, s.turn); },
       {{"speed_scale", [](Scenario& s, double v) { s.turn.speed_scale = v; }},
        {"kS", [](Scenario& s, double v) { s.turn.kS = v; }}}},
      {"Arc", "ArcMotion",
       [](const MotionContext& c, const Scenario& s) { return std::make_unique<ArcMotion>(c, s.arc); },
       {{"speed_scale", [](Scenario& s, double v) { s.arc.speed_scale = v; }}}},
      {"Spline", "SplineMotion",
       [](const MotionContext& c, const Scenario& s) { return std::make_unique<SplineMotion>(c, s.spline); },
       {{"speed_scale", [](Scenario& s, double v) { s.spline.speed_scale = v; }}}},
      {"LineFollow", "DirectionalLineFollowMotion",
       [](const MotionContext& c, const Scenario& s) {
         return std::make_unique<DirectionalLineFollowMotion>(c, s.line);
       },
       {{"heading_speed", [](Scenario& s, double v) { s.line.heading_speed = v; }},
        {"strafe_speed", [](Scenario& s, double v) { s.line.strafe_speed = v; }},
        {"kp", [](Scenario& s, double v) { s.line.kp = v; }},
        {"ki", [](Scenario& s, double v) { s.line.ki = v; }},
        {"kd", [](Scenario& s, double v) { s.line.kd = v; }},
        {"correction_sign", [](Scenario& s, double v) { s.line.correction_sign = v; }}}},
  };
}

struct HostileCase {
  MotionKind kind;
  Field field;
  double value;
};

// Lets gtest print a case as "kind field = value" in failure output instead of a raw byte dump.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.kind.label << " " << c.field.name << " = " << c.value; }

std::string valueName(double value) {
  // NaN is tested first because NaN > 0.0 is false and would otherwise be named "minus_inf". Only
  // the three values from hostileCases reach here.
  if (std::isnan(value)) {
    return "nan";
  }
  return value > 0.0 ? "inf" : "minus_inf";
}

std::string caseName(const ::testing::TestParamInfo<HostileCase>& info) {
  std::string name = info.param.kind.label + "_" + info.param.field.name + "_" + valueName(info.param.value);
  // Test names may hold only letters, digits and underscores, so "Linear_heading.kd_nan" becomes
  // "Linear_heading_kd_nan".
  for (char& c : name) {
    if (c == '.') {
      c = '_';
    }
  }
  return name;
}

std::vector<HostileCase> hostileCases() {
  std::vector<HostileCase> out;
  // Each kind gets all 26 tuning numbers plus its own config numbers (13 over the seven kinds),
  // each with NaN, +inf and -inf. That gives (7 × 26 + 13) × 3 = 585 cases.
  for (const MotionKind& kind : motionKinds()) {
    std::vector<Field> fields = tuningFields();
    fields.insert(fields.end(), kind.config_fields.begin(), kind.config_fields.end());
    for (const Field& field : fields) {
      for (const double value : {kNaN, kInf, -kInf}) {
        out.push_back(HostileCase{kind, field, value});
      }
    }
  }
  return out;
}

// rfind starting at position 0 can only match at the very start, so this is a plain prefix test.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

/// Up to 100 cycles on the ideal base: each hands the drive a finite
/// command the motion meant, never a stop in its place, unless the profile
/// refuses its limits on the first step as it refuses finite bad ones.
void runOneHundredCycles(Motion& motion, testing::FakeRobot& robot) {
  // Null for every kind but the line follower, which alone needs a sensor error fed in.
  auto* line_follow = dynamic_cast<DirectionalLineFollowMotion*>(&motion);
  for (int cycle = 0; cycle < 100 && !motion.isFinished(); ++cycle) {
    if (line_follow != nullptr) {
      // A nonzero line error before every update gives the follower's correction loop something to
      // act on on each cycle.
      line_follow->setSensorError(0.05);
    }
    try {
      motion.update(testing::kDt);
    } catch (const std::invalid_argument& error) {
      EXPECT_TRUE(startsWith(error.what(), "TrapezoidalProfile: ")) << error.what();
      EXPECT_EQ(cycle, 0);
      break;
    }
    // The drive's last target, which is the command this cycle produced.
    const drive::ChassisVelocity& target = robot.drive.target_velocity;
    ASSERT_TRUE(isFiniteCommand(target)) << "cycle " << cycle << ": " << ::testing::PrintToString(target);
    // A zero command is allowed only on the cycle that finishes. Earlier it would be a stop handed
    // over in place of a real command.
    if (!motion.isFinished()) {
      EXPECT_FALSE(target.vx_mps == 0.0 && target.vy_mps == 0.0 && target.wz_radps == 0.0) << "cycle " << cycle;
    }
  }
  // Also checks every command the kinematics received, not just the drive's last target.
  for (const drive::ChassisVelocity& command : robot.kinematics.commands) {
    ASSERT_TRUE(isFiniteCommand(command));
  }
}

/// A test on the ideal base with a fresh scenario to spoil.
template <typename Param>
class ScenarioTest : public ::testing::TestWithParam<Param>, protected testing::FakeRobot {
 protected:
  // Gtest builds a new fixture for each test, so every case spoils a fresh, untouched scenario.
  Scenario scenario;
};

class HostileNumberTest : public ScenarioTest<HostileCase> {};

TEST_P(HostileNumberTest, IsRefusedNamingItOrNeverReachesTheDriveAsANonFiniteCommand) {
  const HostileCase& c = GetParam();
  c.field.set(scenario, c.value);
  // The message must start with the motion's name and the dotted field name, as in "LinearMotion:
  // heading.kd must be finite (got inf)". Only the wording after "must " may vary.
  const std::string refusal = c.kind.motion_name + ": " + c.field.name + " must ";
  closeTheLoop();

  std::unique_ptr<Motion> motion;
  // Building and starting share one try block because a motion may refuse a number at either step.
  try {
    motion = c.kind.make(MotionContext{drive, odometry, scenario.tuning}, scenario);
    motion->start();
  } catch (const std::invalid_argument& error) {
    EXPECT_TRUE(startsWith(error.what(), refusal)) << error.what();
    // A refusal must come before anything reaches the kinematics.
    EXPECT_TRUE(kinematics.commands.empty());
    return;
  }

  // Reached only when the number was accepted at both construction and start.
  runOneHundredCycles(*motion, *this);
}

INSTANTIATE_TEST_SUITE_P(EveryCopiedNumber, HostileNumberTest, ::testing::ValuesIn(hostileCases()), caseName);

// An unknown label throws std::logic_error, so a mistyped kind fails its test instead of silently
// testing nothing.
MotionKind kindNamed(const std::string& label) {
  for (const MotionKind& kind : motionKinds()) {
    if (kind.label == label) {
      return kind;
    }
  }
  throw std::logic_error("no motion kind " + label);
}

/// One number spoilt: where the motion refuses it, and with which words.
struct Refusal {
  std::string kind;
  SetNumber set;
  std::string message;
  /// The line follower takes its numbers at start, the others when built.
  bool at_start = false;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.kind << ": " << r.message; }

class MotionRefusalTest : public ScenarioTest<Refusal> {};

TEST_P(MotionRefusalTest, IsRefusedWhereTheMotionTakesTheNumberBeforeAnythingIsCommanded) {
  const Refusal& r = GetParam();
  // These setters ignore the value and write their own fixed number, so 0.0 is never used.
  r.set(scenario, 0.0);
  const MotionKind kind = kindNamed(r.kind);
  const MotionContext context{drive, odometry, scenario.tuning};
  if (!r.at_start) {
    try {
      kind.make(context, scenario);
      // Reaching this line means the constructor accepted the number it should have refused.
      ADD_FAILURE() << "built";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), r.message);
    }
    // Refusing must not touch the fake robot: no pose read and no command.
    EXPECT_TRUE(log.calls.empty());
    return;
  }
  std::unique_ptr<Motion> motion = kind.make(context, scenario);
  // Both ways of starting are tried in turn, and each must throw the same message. An update on an
  // unstarted motion starts it, and a refused start must leave the motion refusable again.
  for (const auto& start : {std::function<void()>([&] { motion->start(); }), std::function<void()>([&] {
                              motion->update(testing::kDt);
                            })}) {
    try {
      start();
      ADD_FAILURE() << "started";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), r.message);
    }
  }
  // A refused motion must not count as finished either.
  EXPECT_FALSE(motion->isFinished());
  EXPECT_TRUE(log.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Fields, MotionRefusalTest,
    ::testing::Values(
        Refusal{"Linear", [](Scenario& s, double) { s.tuning.heading.kd = kInf; },
                "LinearMotion: heading.kd must be finite (got inf)"},
        Refusal{"Linear", [](Scenario& s, double) { s.tuning.distance.kp = kNaN; },
                "LinearMotion: distance.kp must be a number (got nan)"},
        Refusal{"Linear", [](Scenario& s, double) { s.tuning.velocity_ff = kNaN; },
                "LinearMotion: velocity_ff must be finite (got nan)"},
        // Before, the profile refused it, naming its own speed limit.
        Refusal{"Linear", [](Scenario& s, double) { s.linear.speed_scale = kNaN; },
                "LinearMotion: speed_scale must be a number (got nan)"},
        Refusal{"LinearLateral", [](Scenario& s, double) { s.tuning.lateral.max_velocity = kNaN; },
                "LinearMotion: lateral.max_velocity must be a number (got nan)"},
        Refusal{"Diagonal", [](Scenario& s, double) { s.tuning.distance.ki = kInf; },
                "DiagonalMotion: distance.ki must be finite (got inf)"},
        Refusal{"Diagonal", [](Scenario& s, double) { s.tuning.heading.output_min = kInf; },
                "DiagonalMotion: heading.output_min must be finite or -inf (got inf)"},
        Refusal{"Turn", [](Scenario& s, double) { s.turn.kS = kNaN; }, "TurnMotion: kS must be a number (got nan)"},
        Refusal{"Turn", [](Scenario& s, double) { s.tuning.heading.integral_limit = kNaN; },
                "TurnMotion: heading.integral_limit must be finite or +inf (got nan)"},
        // Before, the smaller of it and the linear limit on the circle
        // dropped the NaN unnoticed.
        Refusal{"Arc", [](Scenario& s, double) { s.tuning.angular.acceleration = kNaN; },
                "ArcMotion: angular.acceleration must be a number (got nan)"},
        Refusal{"Arc", [](Scenario& s, double) { s.tuning.linear.deceleration = kNaN; },
                "ArcMotion: linear.deceleration must be a number (got nan)"},
        Refusal{"Spline", [](Scenario& s, double) { s.tuning.heading.output_max = kNaN; },
                "SplineMotion: heading.output_max must be finite or +inf (got nan)"},
        Refusal{"Spline", [](Scenario& s, double) { s.tuning.velocity_ff = -kInf; },
                "SplineMotion: velocity_ff must be finite (got -inf)"},
        Refusal{"LineFollow", [](Scenario& s, double) { s.line.kp = kInf; },
                "DirectionalLineFollowMotion: kp must be finite (got inf)", true},
        Refusal{"LineFollow", [](Scenario& s, double) { s.line.correction_sign = kNaN; },
                "DirectionalLineFollowMotion: correction_sign must be finite (got nan)", true},
        Refusal{"LineFollow", [](Scenario& s, double) { s.line.heading_speed = -kInf; },
                "DirectionalLineFollowMotion: heading_speed must be finite (got -inf)", true},
        Refusal{"LineFollow", [](Scenario& s, double) { s.tuning.linear.max_velocity = kInf; },
                "DirectionalLineFollowMotion: linear.max_velocity must be finite (got inf)", true},
        Refusal{"LineFollow", [](Scenario& s, double) { s.tuning.heading.kd = kNaN; },
                "DirectionalLineFollowMotion: heading.kd must be finite (got nan)", true},
        // Without a finite speed limit nothing clamps the profiled loop's
        // correction: its output is the command, and must be finite.
        Refusal{"Linear",
                [](Scenario& s, double) {
                  // With an infinite speed limit nothing bounds the correction, so an infinite
                  // gain that is taken elsewhere must be refused here.
                  s.tuning.linear.max_velocity = kInf;
                  s.tuning.distance.kp = kInf;
                },
                "LinearMotion: distance.kp must be finite (got inf)"},
        Refusal{"Turn",
                [](Scenario& s, double) {
                  s.tuning.angular.max_velocity = kInf;
                  s.tuning.heading.kp = kInf;
                },
                "TurnMotion: heading.kp must be finite (got inf)"},
        Refusal{"Turn",
                [](Scenario& s, double) {
                  s.tuning.angular.max_velocity = kInf;
                  s.turn.kS = kInf;
                },
                "TurnMotion: kS must be finite (got inf)"},
        Refusal{"Arc",
                [](Scenario& s, double) {
                  // Zero radius turns the arc in place, and the infinite angular limit then leaves
                  // output_min as the only bound.
                  s.arc.radius_m = 0.0;
                  s.tuning.angular.max_velocity = kInf;
                  s.tuning.heading.output_min = kInf;
                },
                "ArcMotion: heading.output_min must be finite or -inf (got inf)"}));

/// A number a motion takes although it is not finite: it means "no limit",
/// or is clamped, or gives a bang-bang correction that the speed limit
/// clamps.
struct Taken {
  std::string kind;
  SetNumber set;
  std::string what;
};

void PrintTo(const Taken& t, std::ostream* os) { *os << t.kind << ": " << t.what; }

class TakenNumberTest : public ScenarioTest<Taken> {};

TEST_P(TakenNumberTest, IsTakenAndEveryCommandIsOneTheMotionMeant) {
  const Taken& t = GetParam();
  // The value argument is unused, as in the refusal cases.
  t.set(scenario, 0.0);
  closeTheLoop();
  std::unique_ptr<Motion> motion;
  // Both construction and start must accept the number before the cycles run.
  ASSERT_NO_THROW({
    motion = kindNamed(t.kind).make(MotionContext{drive, odometry, scenario.tuning}, scenario);
    motion->start();
  });
  runOneHundredCycles(*motion, *this);
}

INSTANTIATE_TEST_SUITE_P(
    Infinities, TakenNumberTest,
    ::testing::Values(
        Taken{"Linear", [](Scenario& s, double) { s.tuning.distance.kp = kInf; }, "distance.kp inf"},
        Taken{"Linear", [](Scenario& s, double) { s.tuning.distance.kp = -kInf; }, "distance.kp -inf"},
        Taken{"Diagonal", [](Scenario& s, double) { s.tuning.distance.kp = kInf; }, "distance.kp inf"},
        Taken{"Spline", [](Scenario& s, double) { s.tuning.distance.kp = kInf; }, "distance.kp inf"},
        Taken{"Turn", [](Scenario& s, double) { s.tuning.heading.kp = kInf; }, "heading.kp inf"},
        Taken{"Arc", [](Scenario& s, double) { s.tuning.heading.kp = kInf; }, "heading.kp inf"},
        Taken{"Linear", [](Scenario& s, double) { s.tuning.distance.output_min = kInf; }, "distance.output_min inf"},
        Taken{"Linear", [](Scenario& s, double) { s.tuning.heading.integral_limit = kInf; },
              "heading.integral_limit inf"},
        Taken{"Linear", [](Scenario& s, double) { s.tuning.heading.derivative_alpha = -kInf; },
              "heading.derivative_alpha -inf"},
        Taken{"Linear", [](Scenario& s, double) { s.tuning.heading.integral_deadband = kInf; },
              "heading.integral_deadband inf"},
        Taken{"Linear", [](Scenario& s, double) { s.tuning.linear.max_velocity = kInf; }, "linear.max_velocity inf"},
        Taken{"Linear", [](Scenario& s, double) { s.tuning.linear.acceleration = kInf; }, "linear.acceleration inf"},
        Taken{"Turn", [](Scenario& s, double) { s.tuning.angular.max_velocity = kInf; }, "angular.max_velocity inf"},
        Taken{"Turn", [](Scenario& s, double) { s.tuning.angular.deceleration = kInf; }, "angular.deceleration inf"},
        Taken{"Turn", [](Scenario& s, double) { s.turn.kS = kInf; }, "kS inf"},
        Taken{"Arc", [](Scenario& s, double) { s.arc.speed_scale = -kInf; }, "speed_scale -inf"},
        Taken{"Spline", [](Scenario& s, double) { s.spline.speed_scale = kInf; }, "speed_scale inf"}),
    [](const ::testing::TestParamInfo<Taken>& info) {
      // Dots, spaces and minus signs become underscores. "Linear distance.kp -inf" becomes
      // "Linear_distance_kp__inf", which keeps it distinct from the "+inf" name.
      std::string name = info.param.kind + "_" + info.param.what;
      for (char& c : name) {
        if (c == '.' || c == ' ' || c == '-') {
          c = '_';
        }
      }
      return name;
    });

// What a motion does not copy, it does not judge.
TEST_F(HostileNumberTest, NumbersAMotionDoesNotUseAreNotJudged) {
  // A plain fixture test on a parameterized fixture: it never calls GetParam, so no parameter is
  // needed.
  const MotionContext context{drive, odometry, scenario.tuning};
  closeTheLoop();

  // The forward motion never reads lateral limits, so a NaN there must not stop it being built.
  // The value is restored before the next checks.
  scenario.tuning.lateral.max_velocity = kNaN;  // a forward LinearMotion drives on the linear axis
  EXPECT_NO_THROW(LinearMotion(context, scenario.linear));
  scenario.tuning.lateral.max_velocity = 0.5;

  scenario.tuning.distance.kd = kInf;  // the turn and the arc profile on the heading gains
  scenario.tuning.linear.acceleration = kNaN;
  // Zero radius also keeps the arc off the linear limits, so the NaN linear acceleration above
  // cannot reach it.
  scenario.arc.radius_m = 0.0;  // in place: the linear limits play no part
  EXPECT_NO_THROW(TurnMotion(context, scenario.turn));
  EXPECT_NO_THROW(ArcMotion(context, scenario.arc));

  // Without a heading hold the line follower takes no heading gain, and it
  // never takes the distance gains or the accelerations.
  scenario.line.correction_mode = LineFollowCorrectionMode::Angular;
  // In angular mode the heading gain is not taken, so even an infinite kp must let start succeed.
  scenario.tuning.heading.kp = kInf;
  DirectionalLineFollowMotion follow(context, scenario.line);
  EXPECT_NO_THROW(follow.start());
}

/// A run of `make` on the ideal base: every command the drive received.
std::vector<drive::ChassisVelocity> commandsOf(const MakeMotion& make, const Scenario& scenario) {
  // Each run gets its own robot, so the two runs compared below never share recorded commands or
  // pose.
  testing::FakeRobot robot;
  robot.closeTheLoop();
  std::unique_ptr<Motion> motion = make(MotionContext{robot.drive, robot.odometry, scenario.tuning}, scenario);
  testing::runToCompletion(*motion);
  EXPECT_TRUE(motion->isFinished());
  return robot.kinematics.commands;
}

void expectSameCommands(const std::vector<drive::ChassisVelocity>& actual,
                        const std::vector<drive::ChassisVelocity>& expected) {
  // The sizes are asserted first so that the index loop below stays within both vectors.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    // Exact equality: the accepted infinities must give the very same bits, not merely close
    // values.
    EXPECT_EQ(actual[i].vx_mps, expected[i].vx_mps) << i;
    EXPECT_EQ(actual[i].vy_mps, expected[i].vy_mps) << i;
    EXPECT_EQ(actual[i].wz_radps, expected[i].wz_radps) << i;
  }
}

// An infinity that means "no bound" or is clamped anyway works exactly as
// the value it stands for.
TEST(AcceptedInfinityTest, RunsBitForBitAsTheValueItStandsFor) {
  for (const std::string label : {"Linear", "Diagonal", "Turn", "Arc", "Spline"}) {
    const MotionKind kind = kindNamed(label);
    Scenario bounded;
    // Bounds so large they never bind, giving the finite run that the infinite run must match.
    for (foundation::PidConfig* pid : {&bounded.tuning.distance, &bounded.tuning.heading}) {
      pid->integral_limit = 1e300;
      pid->output_min = -1e300;
      pid->output_max = 1e300;
    }
    // Copied from bounded so that only the numbers set below differ between the two runs.
    Scenario unbounded = bounded;
    for (foundation::PidConfig* pid : {&unbounded.tuning.distance, &unbounded.tuning.heading}) {
      pid->integral_limit = kInf;
      pid->output_min = -kInf;
      pid->output_max = kInf;
    }
    unbounded.linear.speed_scale = kInf;  // clamped to 1
    unbounded.diagonal.speed_scale = kInf;
    unbounded.turn.speed_scale = kInf;
    unbounded.arc.speed_scale = kInf;
    unbounded.spline.speed_scale = kInf;
    SCOPED_TRACE(label);
    // The infinite run is the actual value and the finite run the expected one. SCOPED_TRACE names
    // the motion kind in any mismatch.
    expectSameCommands(commandsOf(kind.make, unbounded), commandsOf(kind.make, bounded));
  }
}

}  // namespace
}  // namespace libvela::motion
