// Time of one TurnMotion::update on the scripted test doubles: one odometry
// advance and one read, the accumulated angle, the profile and the heading
// PID, the static-friction term and one drive cycle (three velocity loops).

#include <benchmark/benchmark.h>

#include <cmath>

#include "angle_wrap.hpp"
#include "drive.hpp"
#include "fake_platform.hpp"
#include "turn_motion.hpp"

namespace {

namespace fakes = libvela::testing;
using libvela::motion::TurnConfig;
using libvela::motion::TurnMotion;

// The fake kinematics keeps every command; clearing it now and then keeps
// its memory bounded without a pause in the timing.
constexpr int kCommandsKept = 4096;

void BM_TurnMotionUpdate(benchmark::State& state) {
  fakes::FakeOdometry odometry;
  fakes::FakeKinematics kinematics;
  fakes::FakeImu imu;
  libvela::drive::Drive drive{kinematics, imu};
  kinematics.commands.reserve(kCommandsKept);

  libvela::motion::UnifiedMotionPidConfig pid_config;
  pid_config.angular = {2.0, 4.0, 0.0};
  TurnConfig config;
  config.target_angle_rad = 1000.0;
  config.kS = 0.05;
  // Never finishes by itself, so every cycle takes the full control path.
  config.has_angle_target = false;
  TurnMotion motion(libvela::motion::MotionContext{drive, odometry, pid_config}, config);
  motion.start();

  // The robot turns at half the commanded rate, so the profile and the PID
  // see changing inputs, and the wrapped heading crosses ±π now and then.
  double heading_rad = 0.0;
  odometry.on_update = [&](double dt) {
    heading_rad += 0.5 * kinematics.last_command.wz_radps * dt;
    odometry.heading = std::remainder(heading_rad, libvela::motion::kTwoPi);
  };

  int commands = 0;
  for (auto _ : state) {
    motion.update(0.01);
    if (++commands == kCommandsKept) {
      kinematics.commands.clear();
      commands = 0;
    }
  }
  benchmark::DoNotOptimize(motion.getFilteredVelocity());
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_TurnMotionUpdate);

}  // namespace
