// Time of one LinearMotion::update on the scripted test doubles: one
// odometry advance and two reads, the profile and two PIDs, one drive cycle
// (three velocity loops), the telemetry record with its periodic trim, and
// the derating step.

#include <benchmark/benchmark.h>

#include "drive.hpp"
#include "fake_platform.hpp"
#include "linear_motion.hpp"

namespace {

namespace fakes = libvela::testing;
using libvela::motion::LinearAxis;
using libvela::motion::LinearMotion;
using libvela::motion::LinearMotionConfig;

// The fake kinematics keeps every command; clearing it now and then keeps
// its memory bounded without a pause in the timing.
constexpr int kCommandsKept = 4096;

void BM_LinearMotionUpdate(benchmark::State& state) {
  fakes::FakeOdometry odometry;
  fakes::FakeKinematics kinematics;
  fakes::FakeImu imu;
  libvela::drive::Drive drive{kinematics, imu};
  kinematics.commands.reserve(kCommandsKept);

  libvela::motion::UnifiedMotionPidConfig pid_config;
  pid_config.linear = {1.0, 1.0, 0.0};
  pid_config.lateral = {0.5, 1.0, 0.0};
  LinearMotionConfig config;
  config.axis = static_cast<LinearAxis>(state.range(0));
  config.distance_m = 1000.0;
  // Never finishes by itself, so every cycle takes the full control path.
  config.has_distance_target = false;
  LinearMotion motion(libvela::motion::MotionContext{drive, odometry, pid_config}, config);
  motion.start();

  // The robot creeps along, so the filter, the profile and both PIDs see
  // changing inputs.
  double x_m = 0.0;
  double y_m = 0.0;
  odometry.on_update = [&](double dt) {
    x_m += kinematics.last_command.vx_mps * dt;
    y_m += kinematics.last_command.vy_mps * dt;
    odometry.pose.x_m = static_cast<float>(x_m);
    odometry.pose.y_m = static_cast<float>(y_m);
    odometry.heading = 0.001 * (x_m + y_m);
  };

  int commands = 0;
  for (auto _ : state) {
    motion.update(0.01);
    if (++commands == kCommandsKept) {
      kinematics.commands.clear();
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
