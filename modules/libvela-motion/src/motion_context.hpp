#pragma once

#include "drive.hpp"
#include "odometry.hpp"
#include "unified_motion_pid_config.hpp"

namespace libvela::motion {

/// The collaborators of a motion. All three are referenced, not owned: the
/// caller keeps them alive for as long as any motion built from the context.
struct MotionContext {
  drive::Drive& drive;
  odometry::IOdometry& odometry;
  const UnifiedMotionPidConfig& pid_config;
};

}  // namespace libvela::motion
