"""Times each motion's update called from Python on the simulated base.

Reports microseconds per call: the binding's call overhead plus one control
cycle of the motion, the drive's velocity loop and the simulated base.

    .venv/bin/python examples/benchmark_update.py [--cycles N] [--repeats N]
"""

import argparse
import math
import statistics
import time

import foundation  # noqa: F401  registers PidConfig; must be imported before motion
import drive
import simbase

import motion


# The motions' targets, shared with the peer cycles of benchmark_peer.py.
DIAGONAL_ANGLE_RAD = 0.5
LINE_SENSOR_ERROR = 0.02
TURN_GOAL_RAD = 1000.0
ARC_RADIUS_M = 0.5
ARC_ANGLE_RAD = 1000.0
# A 20-waypoint slalom; at 2.5 cm/s the timed calls cover only its start.
SPLINE_WAYPOINTS = [(float(i), 0.5 * math.sin(i)) for i in range(1, 21)]
SPLINE_SPEED_SCALE = 0.05


def make_robot():
    base = simbase.SimulatedBase(max_wheel_speed_mps=1.0, lag_time_constant_s=0.05)
    robot_drive = drive.Drive(base.kinematics, base.imu, vx_pid=drive.VelocityPid(kp=2.0),
                              vy_pid=drive.VelocityPid(kp=2.0), wz_pid=drive.VelocityPid(kp=1.0))
    limits = motion.AxisConstraints(max_velocity=0.5, acceleration=1.0)
    tuning = motion.UnifiedMotionPidConfig(linear=limits, lateral=limits,
                                           angular=motion.AxisConstraints(max_velocity=2.0, acceleration=4.0))
    return base, robot_drive, tuning


def make_linear():
    base, robot_drive, tuning = make_robot()
    config = motion.LinearMotionConfig()
    config.distance_m = 1.0
    # Never finishes by itself, so every timed call runs the whole control law.
    config.has_distance_target = False
    return motion.LinearMotion(robot_drive, base.odometry, tuning, config)


def make_diagonal():
    base, robot_drive, tuning = make_robot()
    config = motion.DiagonalMotionConfig()
    config.angle_rad = DIAGONAL_ANGLE_RAD
    config.distance_m = 1.0
    config.has_distance_target = False
    return motion.DiagonalMotion(robot_drive, base.odometry, tuning, config)


def make_line_follow():
    base, robot_drive, tuning = make_robot()
    config = motion.DirectionalLineFollowMotionConfig()
    config.heading_speed = 0.4
    # Both PIDs run: the line correction shifts sideways, the heading is held.
    config.correction_mode = motion.LineFollowCorrectionMode.Lateral
    m = motion.DirectionalLineFollowMotion(robot_drive, base.odometry, tuning, config)
    # The error stays until replaced, so one reading serves every timed call;
    # it is set after start, which clears it (the timed start is then a no-op).
    m.start()
    m.set_sensor_error(LINE_SENSOR_ERROR)
    return m


def make_turn():
    base, robot_drive, tuning = make_robot()
    config = motion.TurnConfig()
    config.target_angle_rad = TURN_GOAL_RAD
    # Never finishes by itself, so every timed call runs the whole control law.
    config.has_angle_target = False
    return motion.TurnMotion(robot_drive, base.odometry, tuning, config)


def make_arc():
    base, robot_drive, tuning = make_robot()
    config = motion.ArcMotionConfig()
    config.radius_m = ARC_RADIUS_M
    # Far more than the timed calls can turn at 1 rad/s, so it never finishes.
    config.arc_angle_rad = ARC_ANGLE_RAD
    return motion.ArcMotion(robot_drive, base.odometry, tuning, config)


def make_spline():
    base, robot_drive, tuning = make_robot()
    config = motion.SplineMotionConfig()
    config.waypoints_m = SPLINE_WAYPOINTS
    config.speed_scale = SPLINE_SPEED_SCALE
    return motion.SplineMotion(robot_drive, base.odometry, tuning, config)


# Each maker builds a motion that does not finish within the timed calls.
MOTIONS = {
    "LinearMotion": make_linear,
    "DiagonalMotion": make_diagonal,
    "DirectionalLineFollowMotion": make_line_follow,
    "TurnMotion": make_turn,
    "ArcMotion": make_arc,
    "SplineMotion": make_spline,
}


def time_updates(make_motion, cycles, dt=0.01):
    m = make_motion()
    m.start()
    update = m.update
    begin = time.perf_counter_ns()
    for _ in range(cycles):
        update(dt)
    return (time.perf_counter_ns() - begin) / cycles / 1000.0


def median_us(make_motion, cycles, repeats):
    """µs per update: the median of `repeats` timed runs of `cycles` calls,
    after a short warm-up."""
    time_updates(make_motion, min(cycles, 1000))
    return statistics.median(time_updates(make_motion, cycles) for _ in range(repeats))


def parse_args(description):
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--cycles", type=int, default=20000, help="update calls per repeat (default 20000)")
    parser.add_argument("--repeats", type=int, default=7, help="timed repeats (default 7)")
    args = parser.parse_args()
    if args.cycles < 1 or args.repeats < 1:
        parser.error("--cycles and --repeats must be positive")
    return args


def main():
    args = parse_args(__doc__.splitlines()[0])
    for name, make_motion in MOTIONS.items():
        print(f"{name}.update from Python: {median_us(make_motion, args.cycles, args.repeats):.3f} us per call "
              f"(median of {args.repeats} x {args.cycles} calls)")


if __name__ == "__main__":
    main()
