// Time of one DiagonalMotion::update on the scripted test doubles: one
// odometry advance and two reads, the start-frame projection, the profile
// and two PIDs, one drive cycle (three velocity loops), the telemetry record
// and the derating step.

#include <benchmark/benchmark.h>

#include <optional>

#include "creeping_robot.hpp"
#include "diagonal_motion.hpp"

namespace {

using libvela::benchmarking::CreepingRobot;
using libvela::motion::DiagonalMotion;
using libvela::motion::DiagonalMotionConfig;

void BM_DiagonalMotionUpdate(benchmark::State& state) {
  CreepingRobot robot;
  DiagonalMotionConfig config;
  config.angle_rad = static_cast<double>(state.range(0)) * 3.141592653589793 / 180.0;
  config.distance_m = 1000.0;
  // Never finishes by itself, so every cycle takes the full control path.
  config.has_distance_target = false;
  std::optional<DiagonalMotion> motion;
  motion.emplace(robot.context, config);
  motion->start();

  for (auto _ : state) {
    motion->update(0.01);
    // The motion keeps every record: it starts afresh now and then, outside
    // the timing, to bound memory. The telemetry's growth over each run of
    // 4096 cycles (41 s at 100 Hz) stays in the timing.
    if (robot.afterCycle()) {
      state.PauseTiming();
      benchmark::DoNotOptimize(motion->getTelemetry().data());
      motion.emplace(robot.context, config);
      motion->start();
      state.ResumeTiming();
    }
  }
  benchmark::DoNotOptimize(motion->getTelemetry().data());
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_DiagonalMotionUpdate)->Arg(0)->Arg(30)->ArgName("angle_deg");

}  // namespace
