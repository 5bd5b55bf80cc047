"""Control quality of each motion on the simulated base: 20 random targets
per motion from a fixed seed, each run on a fresh robot. For each motion it
prints how many runs did not finish, the time to finish against the minimum
time of a trapezoid under the same limits (worst and median ratio), and the
final error against the motion's tolerance (worst and median ratio).

    .venv/bin/python examples/control_quality.py [--runs N] [--seed N]
"""

import argparse
import math
import random
import statistics
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import demo  # noqa: E402  (after the path set-up; imports foundation before motion)
import motion  # noqa: E402


def trapezoid_time(distance, max_velocity, acceleration, deceleration=0.0):
    """The shortest time to cover `distance` from rest to rest under the
    limits, as the motions' profile plans it (a deceleration of 0 means the
    acceleration)."""
    deceleration = deceleration or acceleration
    ramps = max_velocity ** 2 / (2.0 * acceleration) + max_velocity ** 2 / (2.0 * deceleration)
    if distance < ramps:
        peak = math.sqrt(2.0 * distance * acceleration * deceleration / (acceleration + deceleration))
        return peak / acceleration + peak / deceleration
    return max_velocity / acceleration + max_velocity / deceleration + (distance - ramps) / max_velocity


def axis_time(distance, axis):
    return trapezoid_time(abs(distance), axis.max_velocity, axis.acceleration, axis.deceleration)


def arc_time(angle_rad, radius_m, tuning):
    """An arc profiles its yaw rate under the tighter of the angular limits
    and the linear limits seen on its circle."""
    linear, angular = tuning.linear, tuning.angular
    velocity = min(linear.max_velocity / radius_m, angular.max_velocity)
    acceleration = min(linear.acceleration / radius_m, angular.acceleration)
    deceleration = min(linear.deceleration / radius_m, angular.deceleration)
    return trapezoid_time(abs(angle_rad), velocity, acceleration, deceleration)


def random_path(rng):
    """Two to four waypoints ahead of the start, each 0.4 to 1 m from the
    last, bending by at most 60° at each."""
    points, x, y, direction = [], 0.0, 0.0, 0.0
    for _ in range(rng.randint(2, 4)):
        direction += math.radians(rng.uniform(-60.0, 60.0))
        step = rng.uniform(0.4, 1.0)
        x, y = x + step * math.cos(direction), y + step * math.sin(direction)
        points.append((x, y))
    return points


# Each case draws a target, runs it on a fresh robot and returns the demo's
# Row with the minimum time of a trapezoid under the same limits.
def linear_case(rng, robot, tuning):
    axis = rng.choice([motion.LinearAxis.Forward, motion.LinearAxis.Lateral])
    distance_m = rng.choice([-1.0, 1.0]) * rng.uniform(0.2, 2.0)
    limits = tuning.linear if axis == motion.LinearAxis.Forward else tuning.lateral
    return demo.drive_straight(robot, tuning, "linear", axis, distance_m), axis_time(distance_m, limits)


def diagonal_case(rng, robot, tuning):
    distance_m = rng.uniform(0.2, 2.0)
    return (demo.drive_diagonal(robot, tuning, "diagonal", rng.uniform(-180.0, 180.0), distance_m),
            axis_time(distance_m, tuning.linear))


def line_case(rng, robot, tuning):
    # The demo's follower runs at 0.4 of the forward limit, with no profile.
    distance_m = rng.uniform(0.5, 2.0)
    row = demo.follow_line(robot, tuning, distance_m=distance_m, line_offset_m=rng.uniform(-0.05, 0.05))
    return row, distance_m / (0.4 * tuning.linear.max_velocity)


def turn_case(rng, robot, tuning):
    angle_deg = rng.choice([-1.0, 1.0]) * rng.uniform(20.0, 360.0)
    return demo.turn(robot, tuning, "turn", angle_deg), axis_time(math.radians(angle_deg), tuning.angular)


def arc_case(rng, robot, tuning):
    radius_m = rng.uniform(0.3, 1.0)
    angle_deg = rng.choice([-1.0, 1.0]) * rng.uniform(20.0, 270.0)
    row = demo.drive_arc(robot, tuning, "arc", radius_m, angle_deg, lateral=rng.random() < 0.5)
    return row, arc_time(math.radians(angle_deg), radius_m, tuning)


def spline_case(rng, robot, tuning):
    waypoints = random_path(rng)
    final_heading_rad = math.radians(rng.uniform(-90.0, 90.0))
    row = demo.follow_spline(robot, tuning, "spline", waypoints, final_heading_rad)
    return row, axis_time(row.path_m, tuning.linear)


CASES = {
    "LinearMotion": linear_case,
    "DiagonalMotion": diagonal_case,
    "DirectionalLineFollowMotion": line_case,
    "TurnMotion": turn_case,
    "ArcMotion": arc_case,
    "SplineMotion": spline_case,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=20, help="random targets per motion (default 20)")
    parser.add_argument("--seed", type=int, default=2026, help="seed of the targets (default 2026)")
    args = parser.parse_args()
    if args.runs < 1:
        parser.error("--runs must be positive")

    rng = random.Random(args.seed)
    tuning = demo.make_tuning()
    print(f"Control quality on the simulated base ({args.runs} random targets per motion, seed {args.seed})")
    print(f"{'motion':<30} {'not finished':>12} {'time/min worst':>15} {'median':>7} "
          f"{'error/tol worst':>16} {'median':>7}")
    for name, case in CASES.items():
        time_ratios, error_ratios, unfinished = [], [], 0
        for _ in range(args.runs):
            row, minimum_s = case(rng, demo.Robot(), tuning)
            unfinished += 0 if row.finished else 1
            time_ratios.append(row.seconds / minimum_s)
            error_ratios.append(abs(row.error) / row.limit)
        print(f"{name:<30} {unfinished:>12d} {max(time_ratios):>15.2f} {statistics.median(time_ratios):>7.2f} "
              f"{max(error_ratios):>16.2f} {statistics.median(error_ratios):>7.2f}")


if __name__ == "__main__":
    main()
