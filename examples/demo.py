"""Runs each motion primitive on a simulated holonomic base, one after the
other from where the last one ended, and prints one table row per motion:
its target, how far from that target it ended and how long it took in
simulated time.

Run with `make demo`, or with the project's interpreter: .venv/bin/python examples/demo.py
"""

import math
import sys
from dataclasses import dataclass

import foundation  # noqa: F401  registers PidConfig; must be imported before motion
import drive
import simbase

import motion

CYCLE_S = 0.01  # 100 Hz control loop
MAX_CYCLES = 3000


@dataclass
class Row:
    """How one motion ended. `error` is in `unit`, its limit is the tolerance
    the motion was to meet; `notes` carries what else the motion reports."""
    name: str
    target: str
    error: float
    limit: float
    unit: str
    seconds: float
    finished: bool
    notes: str = ""

    @property
    def within(self):
        return self.finished and abs(self.error) <= self.limit


class Robot:
    """The simulated base and its drive: wheels capped at 1 m/s, following
    their commands with a 50 ms lag, and velocity loops that add a little
    proportional correction to the pass-through feed-forward."""

    def __init__(self):
        self.base = simbase.SimulatedBase(max_wheel_speed_mps=1.0, lag_time_constant_s=0.05)
        wheel_loop = drive.VelocityPid(kp=2.0)
        self.drive = drive.Drive(self.base.kinematics, self.base.imu, vx_pid=wheel_loop, vy_pid=wheel_loop,
                                 wz_pid=drive.VelocityPid(kp=1.0))
        self.odometry = self.base.odometry

    def run(self, m, on_cycle=None):
        """Starts m and updates it until it finishes; returns the cycles run."""
        m.start()
        cycles = 0
        while not m.is_finished() and cycles < MAX_CYCLES:
            if on_cycle is not None:
                on_cycle()
            m.update(CYCLE_S)
            cycles += 1
        return cycles

    def displacement(self, start, heading_rad):
        """(forward, lateral) travel since `start`, in the frame of heading_rad."""
        dx, dy = self.base.x_m - start[0], self.base.y_m - start[1]
        c, s = math.cos(heading_rad), math.sin(heading_rad)
        return c * dx + s * dy, c * dy - s * dx


def make_tuning():
    """The default gains with realistic limits on the two straight axes."""
    limits = motion.AxisConstraints(max_velocity=0.5, acceleration=1.0)
    return motion.UnifiedMotionPidConfig(linear=limits, lateral=limits)


def drive_straight(robot, tuning, name, axis, distance_m):
    config = motion.LinearMotionConfig()
    config.axis = axis
    config.distance_m = distance_m
    config.target_heading_rad = robot.odometry.get_heading()  # hold the heading we have
    linear = motion.LinearMotion(robot.drive, robot.odometry, tuning, config)

    start = (robot.base.x_m, robot.base.y_m)
    cycles = robot.run(linear)
    forward, lateral = robot.displacement(start, config.target_heading_rad)
    along, across = (forward, lateral) if axis == motion.LinearAxis.Forward else (lateral, forward)
    return Row(name, f"{distance_m:+.3f} m", distance_m - along, tuning.distance_tolerance_m, "m",
               cycles * CYCLE_S, linear.is_finished(), f"cross-track {across:+.4f} m")


def follow_spline(robot, tuning, name, waypoints_m, final_heading_rad):
    config = motion.SplineMotionConfig()
    config.waypoints_m = waypoints_m  # in the frame of the pose at start
    config.final_heading_rad = final_heading_rad
    spline = motion.SplineMotion(robot.drive, robot.odometry, tuning, config)

    start = (robot.base.x_m, robot.base.y_m)
    start_heading_rad = robot.odometry.get_absolute_heading()
    cycles = robot.run(spline)
    forward, lateral = robot.displacement(start, start_heading_rad)
    last_x, last_y = waypoints_m[-1]
    records = spline.get_telemetry()
    path_m = records[0].arc_target_m if records else 0.0
    worst_cross_track_m = max((abs(r.cross_track_m) for r in records), default=0.0)
    return Row(name, f"{path_m:.3f} m path", math.hypot(forward - last_x, lateral - last_y),
               tuning.distance_tolerance_m, "m", cycles * CYCLE_S, spline.is_finished(),
               f"largest cross-track {worst_cross_track_m:.4f} m")


# Each entry runs one motion from where the robot stands and returns its Row.
RUNS = [
    lambda robot, tuning: drive_straight(robot, tuning, "forward", motion.LinearAxis.Forward, 1.0),
    # The lateral axis points left: -0.5 m is half a metre to the right.
    lambda robot, tuning: drive_straight(robot, tuning, "right", motion.LinearAxis.Lateral, -0.5),
    # Forward, bending left, ending a quarter turn to the left of the start heading.
    lambda robot, tuning: follow_spline(robot, tuning, "spline", [(1.0, 0.0), (1.5, 0.5), (1.5, 1.2)], math.pi / 2),
]


def main():
    robot = Robot()
    tuning = make_tuning()

    print(f"{'motion':<10} {'target':>12} {'error':>12} {'sim s':>6}  notes")
    failed = []
    for run in RUNS:
        row = run(robot, tuning)
        error = f"{row.error:+.4f} {row.unit}"
        print(f"{row.name:<10} {row.target:>12} {error:>12} {row.seconds:>6.2f}  {row.notes}")
        if not row.within:
            failed.append(f"{row.name} (limit {row.limit} {row.unit})")
    print(f"heading at the end: {robot.base.heading_rad:.4f} rad")

    if failed:
        sys.exit("did not finish within tolerance: " + ", ".join(failed))


if __name__ == "__main__":
    main()
