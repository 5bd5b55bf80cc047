// Cost per call of the control pieces every motion cycle runs.

#include <array>

#include <benchmark/benchmark.h>

#include "drive.hpp"
#include "pid_controller.hpp"
#include "saturation_derating.hpp"
#include "velocity_pid.hpp"
#include "trapezoidal_profile.hpp"
#include "unified_motion_pid_config.hpp"

namespace {

using namespace libvela;

// Log-free stand-ins: the fakes of the test suite record every call, which
// would grow without bound over a benchmark run. The readings jitter like a
// real sensor's; a constant one would let the derivative filters decay into
// subnormal numbers, which no robot sees and which cost far more per step.
class JitteryKinematics : public drive::IKinematics {
 public:
  drive::DriveResult applyCommand(const drive::ChassisVelocity& command, double) override {
    drive::DriveResult result;
    result.saturated = command.vx_mps > 1.0;
    return result;
  }
  drive::ChassisVelocity estimateVelocity() override {
    jitter_ = -jitter_;
    return {0.2 + jitter_, -0.1 - jitter_, 0.0};
  }
  void hardStop() override {}

 private:
  double jitter_ = 0.001;
};

class JitteryImu : public drive::Imu {
 public:
  std::array<float, 3> readGyro() override {
    jitter_ = -jitter_;
    return {0.0f, 0.0f, 0.3f + jitter_};
  }

 private:
  float jitter_ = 0.001f;
};

void BM_TrapezoidalProfileCalculate(benchmark::State& state) {
  const motion::ProfileConstraints constraints{1.0, 1.0, 2.0};
  const motion::ProfileState goal{4.0, 0.0};
  motion::ProfileState setpoint{0.0, 0.0};
  for (auto _ : state) {
    setpoint = motion::TrapezoidalProfile::calculate(0.02, setpoint, goal, constraints);
    if (setpoint.position >= goal.position) {
      setpoint = {0.0, 0.0};  // keep walking all three phases
    }
    benchmark::DoNotOptimize(setpoint);
  }
}
BENCHMARK(BM_TrapezoidalProfileCalculate);

void BM_PidControllerCalculate(benchmark::State& state) {
  motion::PidController pid(motion::UnifiedMotionPidConfig{}.distance);
  double error = 0.5;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pid.calculate(error, 0.02));
    error = -error;
  }
}
BENCHMARK(BM_PidControllerCalculate);

// A long steady cruise: the error stays constant for the whole run, so the
// derivative filter decays towards 0. It must land on 0, not on a subnormal
// value that would slow every later cycle.
void BM_PidControllerSteadyError(benchmark::State& state) {
  motion::PidController pid(motion::UnifiedMotionPidConfig{}.distance);
  pid.calculate(0.0, 0.02);
  for (auto _ : state) {
    benchmark::DoNotOptimize(pid.calculate(0.25, 0.02));
  }
}
BENCHMARK(BM_PidControllerSteadyError);

void BM_VelocityPidSteadyMeasurement(benchmark::State& state) {
  drive::VelocityPid loop{.kp = 0.5, .ki = 0.2, .kd = 0.01, .derivative_alpha = 0.3};
  for (auto _ : state) {
    benchmark::DoNotOptimize(loop.calculate(0.5, 0.0, 0.45, 0.02, 1.0));
  }
}
BENCHMARK(BM_VelocityPidSteadyMeasurement);

void BM_SaturationDeratingStep(benchmark::State& state) {
  const motion::UnifiedMotionPidConfig tuning;
  motion::SaturationDerating derating;
  int cycle = 0;
  for (auto _ : state) {
    // Alternate stretches of saturated and calm cycles so both branches run.
    const bool saturated = (cycle++ / 32) % 2 == 0;
    derating.step(saturated, saturated ? 0.02 : 0.001, tuning);
    benchmark::DoNotOptimize(derating);
  }
}
BENCHMARK(BM_SaturationDeratingStep);

void BM_DriveUpdate(benchmark::State& state) {
  JitteryKinematics kinematics;
  JitteryImu imu;
  const drive::VelocityPid loop{.kp = 0.5, .ki = 0.2, .kd = 0.01, .kS = 0.05, .derivative_alpha = 0.3};
  drive::Drive drive(kinematics, imu, loop, loop, loop);
  drive.setVelocity({0.5, -0.25, 1.0});
  for (auto _ : state) {
    benchmark::DoNotOptimize(drive.update(0.02));
  }
}
BENCHMARK(BM_DriveUpdate);

}  // namespace
