// Time of one TurnMotion::update on the scripted test doubles: one odometry
// advance and one read, the accumulated angle, the profile and the heading
// PID, the static-friction term and one drive cycle (three velocity loops).

#include <benchmark/benchmark.h>

#include "creeping_robot.hpp"
#include "turn_motion.hpp"

namespace {

using libvela::motion::TurnConfig;
using libvela::motion::TurnMotion;

void BM_TurnMotionUpdate(benchmark::State& state) {
  libvela::benchmarking::CreepingRobot robot;
  TurnConfig config;
  config.target_angle_rad = 1000.0;
  config.kS = 0.05;
  // Never finishes by itself, so every cycle takes the full control path.
  config.has_angle_target = false;
  TurnMotion motion(robot.context, config);
  motion.start();

  for (auto _ : state) {
    motion.update(0.01);
    robot.afterCycle();
  }
  benchmark::DoNotOptimize(motion.getFilteredVelocity());
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_TurnMotionUpdate);

}  // namespace
