// Time of one DirectionalLineFollowMotion::update on the scripted test
// doubles: one odometry advance and one or two reads, the line PID and, in
// the translation modes, the heading hold, one drive cycle (three velocity
// loops) and the telemetry record with its periodic trim.

#include <benchmark/benchmark.h>

#include "creeping_robot.hpp"
#include "directional_line_follow_motion.hpp"

namespace {

using libvela::motion::DirectionalLineFollowMotion;
using libvela::motion::DirectionalLineFollowMotionConfig;
using libvela::motion::LineFollowCorrectionMode;

void BM_DirectionalLineFollowMotionUpdate(benchmark::State& state) {
  libvela::benchmarking::CreepingRobot robot;
  DirectionalLineFollowMotionConfig config;
  config.heading_speed = 0.4;
  config.correction_mode = static_cast<LineFollowCorrectionMode>(state.range(0));
  config.heading_hold = true;
  // Never finishes by itself, so every cycle takes the full control path.
  config.has_distance_target = false;
  DirectionalLineFollowMotion motion(robot.context, config);
  motion.start();

  for (auto _ : state) {
    // The caller hands in a fresh reading before every cycle: the offset
    // from a line 5 cm to the left.
    motion.setSensorError(0.05 - robot.y_m);
    motion.update(0.01);
    robot.afterCycle();
  }
  benchmark::DoNotOptimize(motion.getTelemetry().data());
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_DirectionalLineFollowMotionUpdate)
    ->Arg(static_cast<int>(LineFollowCorrectionMode::Angular))
    ->Arg(static_cast<int>(LineFollowCorrectionMode::Lateral))
    ->Arg(static_cast<int>(LineFollowCorrectionMode::Forward))
    ->ArgName("mode");

}  // namespace
