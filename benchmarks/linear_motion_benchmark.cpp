// Time of one LinearMotion::update on the scripted test doubles: one
// odometry advance and two reads, the profile and two PIDs, one drive cycle
// (three velocity loops), the telemetry record with its periodic trim, and
// the derating step.

#include <benchmark/benchmark.h>

#include "creeping_robot.hpp"
#include "linear_motion.hpp"

namespace {

using libvela::benchmarks::CreepingRobot;
using libvela::motion::LinearAxis;
using libvela::motion::LinearMotion;
using libvela::motion::LinearMotionConfig;

void BM_LinearMotionUpdate(benchmark::State& state) {
  CreepingRobot robot;
  libvela::motion::UnifiedMotionPidConfig pid_config;
  pid_config.linear = {1.0, 1.0, 0.0};
  pid_config.lateral = {0.5, 1.0, 0.0};
  LinearMotionConfig config;
  config.axis = static_cast<LinearAxis>(state.range(0));
  config.distance_m = 1000.0;
  // Never finishes by itself, so every cycle takes the full control path.
  config.has_distance_target = false;
  LinearMotion motion(libvela::motion::MotionContext{robot.drive, robot.odometry, pid_config}, config);
  motion.start();

  int commands = 0;
  for (auto _ : state) {
    motion.update(0.01);
    // Clearing now and then bounds the fake's memory without a pause in the timing.
    if (++commands == CreepingRobot::kCommandsKept) {
      robot.kinematics.commands.clear();
      commands = 0;
    }
  }
  benchmark::DoNotOptimize(motion.getTelemetry().data());
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_LinearMotionUpdate)
    ->Arg(static_cast<int>(LinearAxis::Forward))
    ->Arg(static_cast<int>(LinearAxis::Lateral))
    ->ArgName("axis");

}  // namespace
