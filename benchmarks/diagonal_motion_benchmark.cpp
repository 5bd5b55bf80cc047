// Time of one DiagonalMotion::update on the scripted test doubles: one
// odometry advance and two reads, the start-frame projection, the profile
// and two PIDs, one drive cycle (three velocity loops), the telemetry record
// and the derating step.

#include <benchmark/benchmark.h>

#include <optional>

#include "diagonal_motion.hpp"
#include "drive.hpp"
#include "fake_platform.hpp"

namespace {

namespace fakes = libvela::testing;
using libvela::motion::DiagonalMotion;
using libvela::motion::DiagonalMotionConfig;

// The motion keeps every record and the fake kinematics every command: both
// are started afresh now and then, outside the timing, to bound memory. The
// telemetry's own growth over such a run stays in the timing.
constexpr int kCyclesPerRun = 4096;

void BM_DiagonalMotionUpdate(benchmark::State& state) {
  fakes::FakeOdometry odometry;
  fakes::FakeKinematics kinematics;
  fakes::FakeImu imu;
  libvela::drive::Drive drive{kinematics, imu};
  kinematics.commands.reserve(kCyclesPerRun);

  libvela::motion::UnifiedMotionPidConfig pid_config;
  pid_config.linear = {1.0, 1.0, 0.0};
  DiagonalMotionConfig config;
  config.angle_rad = static_cast<double>(state.range(0)) * 3.141592653589793 / 180.0;
  config.distance_m = 1000.0;
  // Never finishes by itself, so every cycle takes the full control path.
  config.has_distance_target = false;
  const libvela::motion::MotionContext context{drive, odometry, pid_config};
  std::optional<DiagonalMotion> motion;
  motion.emplace(context, config);
  motion->start();

  // The robot creeps along the command, so the filter, the profile and both
  // PIDs see changing inputs.
  double x_m = 0.0;
  double y_m = 0.0;
  odometry.on_update = [&](double dt) {
    x_m += kinematics.last_command.vx_mps * dt;
    y_m += kinematics.last_command.vy_mps * dt;
    odometry.pose.x_m = static_cast<float>(x_m);
    odometry.pose.y_m = static_cast<float>(y_m);
    odometry.absolute_heading = 0.001 * (x_m + y_m);
  };

  int cycles = 0;
  for (auto _ : state) {
    motion->update(0.01);
    if (++cycles == kCyclesPerRun) {
      state.PauseTiming();
      benchmark::DoNotOptimize(motion->getTelemetry().data());
      kinematics.commands.clear();
      motion.emplace(context, config);
      motion->start();
      cycles = 0;
      state.ResumeTiming();
    }
  }
  benchmark::DoNotOptimize(motion->getTelemetry().data());
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_DiagonalMotionUpdate)->Arg(0)->Arg(30)->ArgName("angle_deg");

}  // namespace
