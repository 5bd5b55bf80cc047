// Time of one ArcMotion::update on the scripted test doubles: one odometry
// advance and one read, the accumulated angle and the velocity filter, the
// profile and the heading PID, one drive cycle (three velocity loops) and
// the telemetry record.

#include <benchmark/benchmark.h>

#include <optional>

#include "arc_motion.hpp"
#include "creeping_robot.hpp"

namespace {

using libvela::benchmarking::CreepingRobot;
using libvela::motion::ArcMotion;
using libvela::motion::ArcMotionConfig;

void BM_ArcMotionUpdate(benchmark::State& state) {
  CreepingRobot robot;
  ArcMotionConfig config;
  config.radius_m = 0.5;
  config.arc_angle_rad = 1000.0;  // far more than a round of cycles turns
  config.lateral = state.range(0) != 0;
  std::optional<ArcMotion> motion;
  motion.emplace(robot.context, config);
  motion->start();

  for (auto _ : state) {
    motion->update(0.01);
    // The motion keeps every record: it starts afresh now and then, outside
    // the timing, to bound memory. The telemetry's growth over each run of
    // 4096 cycles stays in the timing.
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

BENCHMARK(BM_ArcMotionUpdate)->Arg(0)->Arg(1)->ArgName("lateral");

}  // namespace
