#pragma once

#include "motion_context.hpp"

namespace libvela::motion {

/// Base of the closed-loop motion primitives.
///
/// Build a motion, call start() (or let the first update() start it), then
/// update(dt) once per control cycle until isFinished(). A finished motion
/// keeps commanding zero velocity on every further update().
class Motion {
 public:
  explicit Motion(const MotionContext& context) : context(context) {}
  virtual ~Motion() = default;

  Motion(const Motion&) = delete;
  Motion& operator=(const Motion&) = delete;

  /// Begins the motion from the current pose; does nothing once started.
  virtual void start() = 0;
  /// One control cycle of dt seconds.
  virtual void update(double dt) = 0;
  virtual bool isFinished() const = 0;

 protected:
  MotionContext context;
  /// Set by the first start; never cleared.
  bool started = false;
};

}  // namespace libvela::motion
