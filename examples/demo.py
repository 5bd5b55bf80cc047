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
    the motion was to meet; `notes` carries what else the motion reports, and
    `path_m` the length of the path it planned, where it follows one."""
    name: str
    target: str
    error: float
    limit: float
    unit: str
    seconds: float
    finished: bool
    notes: str = ""
    path_m: float = 0.0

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
    """The default gains with realistic limits on the two straight axes and
    for turning."""
    limits = motion.AxisConstraints(max_velocity=0.5, acceleration=1.0)
    turning = motion.AxisConstraints(max_velocity=2.0, acceleration=4.0)
    return motion.UnifiedMotionPidConfig(linear=limits, lateral=limits, angular=turning)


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


def drive_diagonal(robot, tuning, name, angle_deg, distance_m):
    config = motion.DiagonalMotionConfig()
    config.angle_rad = math.radians(angle_deg)
    config.distance_m = distance_m
    config.target_heading_rad = robot.odometry.get_absolute_heading()  # hold the heading we have
    diagonal = motion.DiagonalMotion(robot.drive, robot.odometry, tuning, config)

    # The direction is measured in the frame of the pose at the start.
    start = (robot.base.x_m, robot.base.y_m)
    direction_rad = robot.odometry.get_pose().heading_rad + config.angle_rad
    cycles = robot.run(diagonal)
    along, across = robot.displacement(start, direction_rad)
    return Row(name, f"{distance_m:+.2f} m @{angle_deg:g}°", distance_m - along, tuning.distance_tolerance_m, "m",
               cycles * CYCLE_S, diagonal.is_finished(), f"cross-track {across:+.4f} m")


def follow_line(robot, tuning, distance_m=1.0, line_offset_m=0.05, settle_m=0.3):
    """Follows a line that runs along the robot's heading and starts
    line_offset_m to its left, strafing onto it while holding the heading.
    A simulated line sensor reads the line's offset from the robot (positive
    to the left) before each cycle."""
    config = motion.DirectionalLineFollowMotionConfig()
    config.heading_speed = 0.4  # of the forward limit
    config.distance_m = distance_m
    config.has_distance_target = True
    config.correction_mode = motion.LineFollowCorrectionMode.Lateral
    config.heading_hold = True
    config.kp = 3.0  # a correction of 3 x 5 cm x the lateral limit closes the gap in well under a metre
    config.kd = 0.2
    follow = motion.DirectionalLineFollowMotion(robot.drive, robot.odometry, tuning, config)

    start = (robot.base.x_m, robot.base.y_m)
    heading_rad = robot.odometry.get_heading()
    largest_m = 0.0

    def offset_from_line():
        forward, lateral = robot.displacement(start, heading_rad)
        return forward, lateral - line_offset_m

    def sense():
        nonlocal largest_m
        forward, offset_m = offset_from_line()
        if forward >= settle_m:
            largest_m = max(largest_m, abs(offset_m))
        follow.set_sensor_error(-offset_m)

    cycles = robot.run(follow, sense)
    _, offset_m = offset_from_line()
    largest_m = max(largest_m, abs(offset_m))
    return Row("line", f"{distance_m:+.3f} m", offset_m, 0.01, "m", cycles * CYCLE_S, follow.is_finished(),
               f"offset from the line at the end; largest after {settle_m} m {largest_m:.4f} m")


def turn(robot, tuning, name, angle_deg):
    config = motion.TurnConfig()
    config.target_angle_rad = math.radians(angle_deg)
    turning = motion.TurnMotion(robot.drive, robot.odometry, tuning, config)

    start = (robot.base.x_m, robot.base.y_m, robot.base.heading_rad)
    cycles = robot.run(turning)
    turned_deg = math.degrees(robot.base.heading_rad - start[2])
    drift_m = math.hypot(robot.base.x_m - start[0], robot.base.y_m - start[1])
    return Row(name, f"{angle_deg:+.1f} deg", angle_deg - turned_deg, math.degrees(tuning.angle_tolerance_rad), "deg",
               cycles * CYCLE_S, turning.is_finished(), f"turned {turned_deg:+.2f} deg, drifted {drift_m:.4f} m")


def drive_arc(robot, tuning, name, radius_m, angle_deg, lateral):
    config = motion.ArcMotionConfig()
    config.radius_m = radius_m
    config.arc_angle_rad = math.radians(angle_deg)
    config.lateral = lateral
    arc = motion.ArcMotion(robot.drive, robot.odometry, tuning, config)

    start = (robot.base.x_m, robot.base.y_m, robot.base.heading_rad)
    cycles = robot.run(arc)
    turned_rad = robot.base.heading_rad - start[2]
    # Where the circle through the start puts the robot after that turn, in
    # the start frame: forward, the centre lies to the side the robot turns
    # to; sideways, behind the robot.
    if lateral:
        end = (radius_m * (math.cos(turned_rad) - 1.0), radius_m * math.sin(turned_rad))
    else:
        side = math.copysign(1.0, angle_deg)
        end = (side * radius_m * math.sin(turned_rad), side * radius_m * (1.0 - math.cos(turned_rad)))
    forward, lateral_m = robot.displacement(start, start[2])
    off_circle_m = math.hypot(forward - end[0], lateral_m - end[1])
    turned_deg = math.degrees(turned_rad)
    return Row(name, f"{angle_deg:+.1f} deg", angle_deg - turned_deg, math.degrees(tuning.angle_tolerance_rad), "deg",
               cycles * CYCLE_S, arc.is_finished(),
               f"radius {radius_m} m {'sideways' if lateral else 'forward'}, off its circle by {off_circle_m:.4f} m")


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
               f"largest cross-track {worst_cross_track_m:.4f} m", path_m)


# Each entry runs one motion from where the robot stands and returns its Row.
RUNS = [
    lambda robot, tuning: drive_straight(robot, tuning, "forward", motion.LinearAxis.Forward, 1.0),
    # The lateral axis points left: -0.5 m is half a metre to the right.
    lambda robot, tuning: drive_straight(robot, tuning, "right", motion.LinearAxis.Lateral, -0.5),
    lambda robot, tuning: drive_diagonal(robot, tuning, "diagonal", 30.0, 0.8),
    follow_line,
    # Beyond half a turn: the turn counts the whole angle, not its remainder.
    lambda robot, tuning: turn(robot, tuning, "turn", 270.0),
    lambda robot, tuning: drive_arc(robot, tuning, "arc", 0.5, 90.0, lateral=False),
    # Sideways to the right while turning clockwise.
    lambda robot, tuning: drive_arc(robot, tuning, "arc-side", 0.5, -60.0, lateral=True),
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
