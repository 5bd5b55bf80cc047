// Time of one SplineMotion::update on the scripted test doubles, on paths of
// 5, 20 and 50 waypoints: the projection onto the path (a scan of half its
// samples and a few Newton steps), the look-ups of the look-ahead point and
// tangent, the profile and two PIDs, one drive cycle, the record and the
// derating step. And the projection alone.

#include <cmath>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "catmull_rom_spline.hpp"
#include "drive.hpp"
#include "fake_platform.hpp"
#include "spline_motion.hpp"

namespace {

namespace fakes = libvela::testing;
using libvela::motion::CatmullRomSpline;
using libvela::motion::SplineMotion;
using libvela::motion::SplineMotionConfig;
using libvela::motion::Vec2;

// A gentle slalom, one metre per waypoint.
std::vector<std::pair<double, double>> slalom(int waypoints) {
  std::vector<std::pair<double, double>> points;
  for (int i = 1; i <= waypoints; ++i) {
    points.emplace_back(static_cast<double>(i), 0.5 * std::sin(static_cast<double>(i)));
  }
  return points;
}

// SplineMotion keeps every record, so each run has a fixed number of
// cycles; at the low speed limit no path here is finished by then.
constexpr int kCycles = 10000;
constexpr int kCommandsKept = 4096;

void BM_SplineMotionUpdate(benchmark::State& state) {
  fakes::FakeOdometry odometry;
  fakes::FakeKinematics kinematics;
  fakes::FakeImu imu;
  libvela::drive::Drive drive{kinematics, imu};
  kinematics.commands.reserve(kCommandsKept);

  libvela::motion::UnifiedMotionPidConfig pid_config;
  pid_config.linear = {0.02, 1.0, 0.0};
  SplineMotionConfig config;
  config.waypoints_m = slalom(static_cast<int>(state.range(0)));
  SplineMotion motion(libvela::motion::MotionContext{drive, odometry, pid_config}, config);
  motion.start();

  // The robot follows its commands, so the projection tracks a moving point.
  double x_m = 0.0;
  double y_m = 0.0;
  odometry.on_update = [&](double dt) {
    const double heading = odometry.heading;
    const auto& command = kinematics.last_command;
    x_m += (command.vx_mps * std::cos(heading) - command.vy_mps * std::sin(heading)) * dt;
    y_m += (command.vx_mps * std::sin(heading) + command.vy_mps * std::cos(heading)) * dt;
    odometry.heading = heading + command.wz_radps * dt;
    odometry.pose.x_m = static_cast<float>(x_m);
    odometry.pose.y_m = static_cast<float>(y_m);
  };

  int commands = 0;
  for (auto _ : state) {
    motion.update(0.01);
    if (++commands == kCommandsKept) {
      kinematics.commands.clear();
      commands = 0;
    }
  }
  if (motion.isFinished()) {
    state.SkipWithError("the motion finished within the timed cycles");
  }
  benchmark::DoNotOptimize(motion.getTelemetry().data());
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_SplineMotionUpdate)->Arg(5)->Arg(20)->Arg(50)->ArgName("waypoints")->Iterations(kCycles);

void BM_CatmullRomSplineProject(benchmark::State& state) {
  std::vector<Vec2> points{{0.0, 0.0}};
  for (const auto& [x_m, y_m] : slalom(static_cast<int>(state.range(0)))) {
    points.push_back(Vec2{x_m, y_m});
  }
  const CatmullRomSpline spline(points, 200);

  // Points beside the path, each with the progress of the one before as
  // its hint, as a robot creeping along it would give.
  std::vector<std::pair<Vec2, double>> queries;
  const double length_m = spline.totalLength();
  for (int k = 0; k < 256; ++k) {
    const double s_m = length_m * k / 256.0;
    const auto at = spline.parameterAt(s_m);
    const Vec2 on_path = spline.evaluate(at.segment, at.u);
    queries.emplace_back(Vec2{on_path.x + 0.03 * std::cos(k), on_path.y + 0.03 * std::sin(k)},
                         length_m * (k > 0 ? k - 1 : 0) / 256.0);
  }

  std::size_t next = 0;
  for (auto _ : state) {
    const auto& [point, hint_m] = queries[next];
    benchmark::DoNotOptimize(spline.project(point, hint_m));
    next = (next + 1) % queries.size();
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_CatmullRomSplineProject)->Arg(5)->Arg(20)->Arg(50)->ArgName("waypoints");

}  // namespace
