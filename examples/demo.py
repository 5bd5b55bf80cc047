"""Drives a simulated holonomic base 1 m forward, then 0.5 m to its right,
holding its heading, and prints how each motion ended.

Run with `make demo`, or with the project's interpreter: .venv/bin/python examples/demo.py
"""

import math
import sys

import foundation  # noqa: F401  registers PidConfig; must be imported before motion
import drive
import simbase

import motion

CYCLE_S = 0.01  # 100 Hz control loop
MAX_CYCLES = 3000


def make_robot():
    """The simulated base and its drive: wheels capped at 1 m/s, following
    their commands with a 50 ms lag, and velocity loops that add a little
    proportional correction to the pass-through feed-forward."""
    base = simbase.SimulatedBase(max_wheel_speed_mps=1.0, lag_time_constant_s=0.05)
    wheel_loop = drive.VelocityPid(kp=2.0)
    robot_drive = drive.Drive(base.kinematics, base.imu, vx_pid=wheel_loop, vy_pid=wheel_loop,
                              wz_pid=drive.VelocityPid(kp=1.0))
    return base, robot_drive


def make_tuning():
    """The default gains with realistic limits on the two straight axes."""
    limits = motion.AxisConstraints(max_velocity=0.5, acceleration=1.0)
    return motion.UnifiedMotionPidConfig(linear=limits, lateral=limits)


def body_displacement(base, start, heading_rad):
    """(forward, lateral) travel since `start`, in the frame of heading_rad."""
    dx, dy = base.x_m - start[0], base.y_m - start[1]
    c, s = math.cos(heading_rad), math.sin(heading_rad)
    return c * dx + s * dy, c * dy - s * dx


def drive_straight(base, robot_drive, tuning, axis, distance_m):
    config = motion.LinearMotionConfig()
    config.axis = axis
    config.distance_m = distance_m
    config.target_heading_rad = base.odometry.get_heading()  # hold the heading we have
    linear = motion.LinearMotion(robot_drive, base.odometry, tuning, config)

    start = (base.x_m, base.y_m)
    linear.start()
    cycles = 0
    while not linear.is_finished() and cycles < MAX_CYCLES:
        linear.update(CYCLE_S)
        cycles += 1

    forward, lateral = body_displacement(base, start, config.target_heading_rad)
    along, across = (forward, lateral) if axis == motion.LinearAxis.Forward else (lateral, forward)
    return {"finished": linear.is_finished(), "position": along, "error": distance_m - along,
            "cross_track": across, "cycles": cycles, "seconds": cycles * CYCLE_S}


def main():
    base, robot_drive = make_robot()
    tuning = make_tuning()
    moves = [("forward", motion.LinearAxis.Forward, 1.0),
             ("right", motion.LinearAxis.Lateral, -0.5)]  # the lateral axis points left

    print(f"{'motion':<8} {'target m':>9} {'final m':>9} {'error m':>9} {'cross m':>9} {'cycles':>7} {'sim s':>6}")
    all_within = True
    for name, axis, distance_m in moves:
        result = drive_straight(base, robot_drive, tuning, axis, distance_m)
        print(f"{name:<8} {distance_m:>9.3f} {result['position']:>9.4f} {result['error']:>9.4f} "
              f"{result['cross_track']:>9.4f} {result['cycles']:>7d} {result['seconds']:>6.2f}")
        all_within &= result["finished"] and abs(result["error"]) <= tuning.distance_tolerance_m
    print(f"heading at the end: {base.heading_rad:.4f} rad")

    if not all_within:
        sys.exit(f"a motion did not finish within {tuning.distance_tolerance_m} m of its target")


if __name__ == "__main__":
    main()
