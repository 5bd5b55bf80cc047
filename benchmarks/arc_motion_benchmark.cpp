// Time of one ArcMotion::update on the scripted test doubles: one odometry
// advance and one read, the accumulated angle and the velocity filter, the
// profile and the heading PID, one drive cycle (three velocity loops) and
// the telemetry record.

#include <benchmark/benchmark.h>

#include <cmath>

#include "angle_wrap.hpp"
#include "arc_motion.hpp"
#include "drive.hpp"
#include "fake_platform.hpp"

namespace {

namespace fakes = libvela::testing;
using libvela::motion::ArcMotion;
using libvela::motion::ArcMotionConfig;

// The fake kinematics keeps every command and the arc every record;
// clearing both now and then keeps memory bounded (a warm restart empties
// the records and keeps their storage, so nothing is allocated after the
// first round).
constexpr int kCyclesKept = 4096;

void BM_ArcMotionUpdate(benchmark::State& state) {
  fakes::FakeOdometry odometry;
  fakes::FakeKinematics kinematics;
  fakes::FakeImu imu;
  libvela::drive::Drive drive{kinematics, imu};
  kinematics.commands.reserve(kCyclesKept);

  libvela::motion::UnifiedMotionPidConfig pid_config;
  pid_config.linear = {0.5, 1.0, 0.0};
  pid_config.angular = {2.0, 4.0, 0.0};
  ArcMotionConfig config;
  config.radius_m = 0.5;
  config.arc_angle_rad = 1000.0;  // far more than a round of cycles turns
  config.lateral = state.range(0) != 0;
  ArcMotion motion(libvela::motion::MotionContext{drive, odometry, pid_config}, config);
  motion.start();

  // The robot turns at half the commanded rate, so the filter, the profile
  // and the PID see changing inputs, and the heading wraps at ±π.
  double heading_rad = 0.0;
  odometry.on_update = [&](double dt) {
    heading_rad += 0.5 * kinematics.last_command.wz_radps * dt;
    odometry.absolute_heading = std::remainder(heading_rad, libvela::motion::kTwoPi);
  };

  int cycles = 0;
  for (auto _ : state) {
    motion.update(0.01);
    if (++cycles == kCyclesKept) {
      kinematics.commands.clear();
      motion.startWarm(0.0, motion.getFilteredVelocity());
      cycles = 0;
    }
  }
  benchmark::DoNotOptimize(motion.getTelemetry().data());
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ArcMotionUpdate)->Arg(0)->Arg(1)->ArgName("lateral");

}  // namespace
