/*
 * Exercises Drive, which holds a kinematics object, an IMU and three VelocityPid loops for vx, vy
 * and wz. The fixture wires a FakeKinematics and a FakeImu to one CallLog, so a test can check
 * which platform calls a Drive method made and in what order. The tests pin one update cycle as
 * gyro read, optional veto hook, velocity estimate, then one applied command. They also pin
 * hardStop clearing the target and loop state before the kinematics stops, resetVelocityPids and
 * estimateVelocity touching nothing more, and update allocating nothing. The veto hook is
 * process-wide, so each fixture test starts and ends with it cleared.
 */
#include "drive.hpp"

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "allocation_counter.hpp"
#include "drive_switches.hpp"
#include "fake_platform.hpp"

namespace libvela::drive {
namespace {

using testing::CallKind;
using testing::CallLog;
using testing::FakeImu;
using testing::FakeKinematics;

// Setpoint plus error: u = 2 * setpoint - measurement, so the command shows
// which measurement each loop ran against.
constexpr VelocityPid kTracking{.kp = 1.0, .kV = 1.0};

// What the veto functions last saw, kept in a global because the hook functions capture nothing
// and can report only through it.
struct VetoRecord {
  int calls = 0;
  std::array<double, 3> args{};
};
VetoRecord g_veto;

// Answering true vetoes the cycle, as VetoedCycleReadsTheGyroOnlyAndChangesNothingElse expects.
bool vetoAll(double vx, double vy, double wz) {
  ++g_veto.calls;
  g_veto.args = {vx, vy, wz};
  return true;
}
// Answering false lets the cycle run exactly as if no hook were set.
bool vetoNone(double vx, double vy, double wz) {
  ++g_veto.calls;
  g_veto.args = {vx, vy, wz};
  return false;
}

class DriveTest : public ::testing::Test {
 protected:
  // Both the record and the hook outlive a single test, so both are reset here; a hook left over
  // from an earlier case would veto or count calls in this one.
  void SetUp() override {
    g_veto = {};
    commandVetoHook() = nullptr;
  }
  // Cleared again so that tests outside this fixture, such as DriveHardStopTest, never start with
  // a hook installed.
  void TearDown() override { commandVetoHook() = nullptr; }

  // Shared by both fakes. Members are built in declaration order, so the log exists before the
  // fakes take its address, and the fakes exist before drive is built from them.
  CallLog log;
  FakeKinematics kinematics{&log};
  FakeImu imu{&log};
  Drive drive{kinematics, imu, kTracking, kTracking, kTracking};
};

TEST_F(DriveTest, SetVelocityStoresAllThreeComponents) {
  drive.setVelocity({1.0, -2.0, 3.0});
  EXPECT_EQ(drive.target_velocity.vx_mps, 1.0);
  EXPECT_EQ(drive.target_velocity.vy_mps, -2.0);
  EXPECT_EQ(drive.target_velocity.wz_radps, 3.0);
}

// Runs the full cycle once with no hook and once with a hook answering false; both must give the
// same calls and the same command.
class DriveHookTest : public DriveTest, public ::testing::WithParamInterface<CommandVetoHook> {};

TEST_P(DriveHookTest, UpdateReadsGyroThenMeasuresThenAppliesTheLoopOutputs) {
  commandVetoHook() = GetParam();
  kinematics.velocity = {0.5, 0.25, 99.0};  // its wz is replaced by the gyro rate
  kinematics.saturated = true;
  imu.rates = {0.0f, 0.0f, 0.75f};
  drive.setVelocity({1.0, 2.0, 3.0});

  // With kTracking each command is 2 * setpoint - measurement: vx 2 - 0.5 = 1.5, vy 4 - 0.25 =
  // 3.75, and wz 6 - 0.75 = 5.25, using the gyro's 0.75 rather than the kinematics' 99.
  const DriveResult result = drive.update(0.02);

  EXPECT_EQ(log.kinds(), (std::vector<CallKind>{CallKind::ImuReadGyro, CallKind::KinematicsEstimateVelocity,
                                                CallKind::KinematicsApplyCommand}));
  // The applied command's arguments in order: vx, vy, wz, then dt.
  const std::array<double, 4> applied = log.calls.back().args;
  EXPECT_DOUBLE_EQ(applied[0], 2 * 1.0 - 0.5);
  EXPECT_DOUBLE_EQ(applied[1], 2 * 2.0 - 0.25);
  EXPECT_DOUBLE_EQ(applied[2], 2 * 3.0 - 0.75);
  EXPECT_EQ(applied[3], 0.02);
  EXPECT_TRUE(result.saturated);  // the kinematics' result, unchanged
  EXPECT_EQ(drive.measured_wz_radps, 0.75f);
}

INSTANTIATE_TEST_SUITE_P(NoVeto, DriveHookTest, ::testing::Values(CommandVetoHook{nullptr}, &vetoNone),
                         [](const ::testing::TestParamInfo<CommandVetoHook>& info) {
                           return std::string(info.param == nullptr ? "NoHook" : "HookAnswersFalse");
                         });

// The loop state set below is arbitrary. The checks show that no loop ran: prev_measurement stays
// 0 where it was 0 and 2 where it was set. They also show the target survives, and the result is
// empty and unsaturated although the kinematics would report saturation.
TEST_F(DriveTest, VetoedCycleReadsTheGyroOnlyAndChangesNothingElse) {
  commandVetoHook() = &vetoAll;
  kinematics.saturated = true;
  imu.rates = {0.0f, 0.0f, -1.25f};
  drive.setVelocity({0.4, -0.3, 0.2});
  drive.vx_pid.integral = 1.0;
  drive.vy_pid.prev_measurement = 2.0;
  drive.wz_pid.filtered_derivative = 3.0;

  const DriveResult result = drive.update(0.02);

  EXPECT_TRUE(result.motor_commands.empty());
  EXPECT_FALSE(result.saturated);
  EXPECT_EQ(log.kinds(), std::vector<CallKind>{CallKind::ImuReadGyro});
  EXPECT_EQ(g_veto.calls, 1);
  // The hook receives the target velocity, not any loop output.
  EXPECT_EQ(g_veto.args, (std::array<double, 3>{0.4, -0.3, 0.2}));
  EXPECT_EQ(drive.measured_wz_radps, -1.25f);
  EXPECT_EQ(drive.target_velocity.vx_mps, 0.4);
  EXPECT_EQ(drive.target_velocity.vy_mps, -0.3);
  EXPECT_EQ(drive.target_velocity.wz_radps, 0.2);
  EXPECT_EQ(drive.vx_pid.integral, 1.0);
  EXPECT_EQ(drive.vx_pid.prev_measurement, 0.0);
  EXPECT_EQ(drive.vy_pid.prev_measurement, 2.0);
  EXPECT_EQ(drive.wz_pid.filtered_derivative, 3.0);
  EXPECT_EQ(drive.wz_pid.prev_measurement, 0.0);
}

// The expected values show that axis 1 picks rates[0], axis 2 picks rates[1], and 0, 3 or -1 pick
// the third rate, each multiplied by yaw_scale. For example, axis 2 at scale -2 gives 2.5 * -2 =
// -5.
struct YawAxisCase {
  std::int32_t yaw_axis;
  float yaw_scale;
  float expected;
};

void PrintTo(const YawAxisCase& c, std::ostream* out) {
  *out << "axis " << c.yaw_axis << " scale " << c.yaw_scale;
}

class DriveYawAxisTest : public DriveTest, public ::testing::WithParamInterface<YawAxisCase> {};

TEST_P(DriveYawAxisTest, PicksTheRateByAxisAndScalesIt) {
  imu.rates = {1.5f, 2.5f, 3.5f};
  imu.yaw_axis = GetParam().yaw_axis;
  imu.yaw_scale = GetParam().yaw_scale;
  drive.wz_pid = VelocityPid{.kp = 1.0, .kV = 0.0};  // u = -measurement at setpoint 0

  drive.update(0.02);

  // Exact equality holds because 1.5, 2.5 and 3.5, and their scaled values, are all exact in
  // binary.
  EXPECT_EQ(drive.measured_wz_radps, GetParam().expected);
  EXPECT_DOUBLE_EQ(kinematics.last_command.wz_radps, -static_cast<double>(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Axes, DriveYawAxisTest,
                         ::testing::Values(YawAxisCase{1, 1.0f, 1.5f}, YawAxisCase{2, 1.0f, 2.5f},
                                           YawAxisCase{0, 1.0f, 3.5f}, YawAxisCase{3, 1.0f, 3.5f},
                                           YawAxisCase{-1, 1.0f, 3.5f}, YawAxisCase{2, -2.0f, -5.0f},
                                           YawAxisCase{0, -2.0f, -7.0f}));

// Records the drive's state at the moment the kinematics is told to stop.
class StopWitnessKinematics : public FakeKinematics {
 public:
  using FakeKinematics::FakeKinematics;
  // Snapshots the drive at the moment Drive::hardStop reaches the kinematics, so the test can tell
  // the clearing happened before this call. drive must be set first, or this dereferences null.
  void hardStop() override {
    FakeKinematics::hardStop();
    target_at_stop = drive->target_velocity;
    loops_at_stop = {drive->vx_pid, drive->vy_pid, drive->wz_pid};
  }
  const Drive* drive = nullptr;
  // Starts at -1 so that a snapshot of zeros cannot be mistaken for the untouched default.
  ChassisVelocity target_at_stop{-1.0, -1.0, -1.0};
  std::array<VelocityPid, 3> loops_at_stop{};
};

// Puts non-zero values in every state field of all three loops, so a reset that misses any one
// field shows up.
void dirtyLoops(Drive& drive) {
  for (VelocityPid* pid : {&drive.vx_pid, &drive.vy_pid, &drive.wz_pid}) {
    pid->integral = 1.0;
    pid->prev_measurement = 2.0;
    pid->filtered_derivative = 3.0;
  }
}

// Also checks the gains, which clearing must leave as they were.
void expectLoopStateCleared(const VelocityPid& pid) {
  EXPECT_EQ(pid.integral, 0.0);
  EXPECT_EQ(pid.prev_measurement, 0.0);
  EXPECT_EQ(pid.filtered_derivative, 0.0);
  EXPECT_EQ(pid.kp, kTracking.kp);  // gains untouched
  EXPECT_EQ(pid.kV, kTracking.kV);
}

// Built by hand because the witness kinematics takes the place of the fixture's FakeKinematics.
// drive is pointed back at the kinematics only after construction, since each needs the other.
TEST(DriveHardStopTest, ClearsTargetAndLoopsBeforeTheKinematicsStops) {
  CallLog log;
  StopWitnessKinematics kinematics(&log);
  FakeImu imu(&log);
  Drive drive(kinematics, imu, kTracking, kTracking, kTracking);
  kinematics.drive = &drive;
  drive.setVelocity({1.0, 2.0, 3.0});
  dirtyLoops(drive);

  drive.hardStop();

  EXPECT_EQ(log.kinds(), std::vector<CallKind>{CallKind::KinematicsHardStop});
  EXPECT_EQ(kinematics.target_at_stop.vx_mps, 0.0);
  EXPECT_EQ(kinematics.target_at_stop.vy_mps, 0.0);
  EXPECT_EQ(kinematics.target_at_stop.wz_radps, 0.0);
  for (const VelocityPid& pid : kinematics.loops_at_stop) {
    expectLoopStateCleared(pid);
  }
}

TEST_F(DriveTest, ResetVelocityPidsKeepsTheTargetAndCallsNothing) {
  drive.setVelocity({1.0, 2.0, 3.0});
  dirtyLoops(drive);

  drive.resetVelocityPids();

  // An empty log shows that neither fake was called.
  EXPECT_TRUE(log.calls.empty());
  expectLoopStateCleared(drive.vx_pid);
  expectLoopStateCleared(drive.vy_pid);
  expectLoopStateCleared(drive.wz_pid);
  EXPECT_EQ(drive.target_velocity.vx_mps, 1.0);
  EXPECT_EQ(drive.target_velocity.wz_radps, 3.0);
}

TEST_F(DriveTest, EstimateVelocityReportsTheLastGyroRateWithoutReadingTheGyro) {
  kinematics.velocity = {0.3, -0.2, 42.0};
  drive.measured_wz_radps = 0.5f;

  // vx and vy come from the kinematics; wz is the stored 0.5, not the kinematics' 42.
  ChassisVelocity estimate = drive.estimateVelocity();
  EXPECT_EQ(log.kinds(), std::vector<CallKind>{CallKind::KinematicsEstimateVelocity});
  EXPECT_EQ(estimate.vx_mps, 0.3);
  EXPECT_EQ(estimate.vy_mps, -0.2);
  EXPECT_EQ(estimate.wz_radps, 0.5);

  imu.rates = {0.0f, 0.0f, -0.125f};
  drive.update(0.02);
  imu.rates = {0.0f, 0.0f, 9.0f};  // a fresh reading that must not be taken
  // Clearing the log leaves only the calls made by the second estimate to check.
  log.clear();
  estimate = drive.estimateVelocity();
  EXPECT_EQ(log.kinds(), std::vector<CallKind>{CallKind::KinematicsEstimateVelocity});
  EXPECT_EQ(estimate.wz_radps, -0.125);
}

// No CallLog here, so recording calls cannot allocate inside the counted window.
TEST(DriveAllocationTest, UpdateAllocatesNothing) {
  FakeKinematics kinematics;  // no call log
  FakeImu imu;
  // Reserves room above the 100 commands pushed below, so the fake's vector never grows while
  // allocations are counted.
  kinematics.commands.reserve(200);
  kinematics.velocity = {0.1, 0.2, 0.0};
  imu.rates = {0.0f, 0.0f, 0.3f};
  VelocityPid loop{.kp = 0.5, .ki = 0.2, .kd = 0.01, .kS = 0.05, .derivative_alpha = 0.3};
  Drive drive(kinematics, imu, loop, loop, loop);
  drive.setVelocity({0.5, -0.5, 1.0});

  bool saturated = false;
  const libvela::testing::AllocationCounter counter;
  for (int i = 0; i < 100; ++i) {
    // Folds each result into an XOR so every returned value is read.
    saturated = saturated != drive.update(0.02).saturated;
  }
  const std::size_t allocations = counter.allocations();

  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(kinematics.commands.size(), 100u);
}

}  // namespace
}  // namespace libvela::drive
