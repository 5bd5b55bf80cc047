"""Times one control cycle from Python, ours beside the same job done with
robotpy-wpimath, on the same simulated base, with the cost of an empty bound
method call as the floor that no binding can go under.

Each peer cycle advances and reads the odometry, runs the wpimath controllers
of that kind of motion, builds a ChassisSpeeds, turns it into mecanum wheel
speeds and steps the simulated base with the command, which is what one of
our update calls does in C++ (there through the drive's velocity loops).

    .venv/bin/python examples/benchmark_peer.py [--cycles N] [--repeats N]

robotpy-wpimath is a benchmark-only dependency: `make bench` installs it.
"""

import math
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import drive  # noqa: E402  (after the path set-up)
import vela_call_floor  # noqa: E402
from wpimath.controller import (HolonomicDriveController, PIDController, ProfiledPIDController,  # noqa: E402
                                ProfiledPIDControllerRadians)
from wpimath.geometry import Pose2d, Rotation2d, Translation2d  # noqa: E402
from wpimath.kinematics import ChassisSpeeds, MecanumDriveKinematics  # noqa: E402
from wpimath.trajectory import (TrajectoryConfig, TrajectoryGenerator, TrapezoidProfile,  # noqa: E402
                                TrapezoidProfileRadians)

import benchmark_update as ours  # noqa: E402

CYCLE_S = 0.01
# The wheel positions of the simulated base (0.2 m lever arm on each axis).
KINEMATICS = MecanumDriveKinematics(Translation2d(0.2, 0.2), Translation2d(0.2, -0.2),
                                    Translation2d(-0.2, 0.2), Translation2d(-0.2, -0.2))


def pid(config):
    """A wpimath PIDController with the gains of one of our PidConfigs."""
    return PIDController(config.kp, config.ki, config.kd, CYCLE_S)


class PeerCycle:
    """What every peer cycle shares: the simulated base, and its step with
    the chassis speeds through the mecanum wheel speeds."""

    def __init__(self):
        self.base, _, self.tuning = ours.make_robot()
        self.odometry = self.base.odometry
        self.kinematics = self.base.kinematics

    def start(self):
        pass

    def command(self, speeds, dt):
        KINEMATICS.toWheelSpeeds(speeds)
        self.kinematics.apply_command(drive.ChassisVelocity(speeds.vx, speeds.vy, speeds.omega), dt)


class StraightPeer(PeerCycle):
    """A ProfiledPIDController on the distance along a direction and a
    PIDController on the heading (LinearMotion, DiagonalMotion)."""

    def __init__(self, direction_rad=0.0, goal_m=1.0):
        super().__init__()
        limits = self.tuning.linear
        gains = self.tuning.distance
        self.distance = ProfiledPIDController(gains.kp, gains.ki, gains.kd,
                                              TrapezoidProfile.Constraints(limits.max_velocity, limits.acceleration),
                                              CYCLE_S)
        self.heading = pid(self.tuning.heading)
        self.cos, self.sin = math.cos(direction_rad), math.sin(direction_rad)
        self.goal_m = goal_m

    def start(self):
        self.distance.reset(0.0)
        self.distance.setGoal(self.goal_m)

    def update(self, dt):
        self.odometry.update(dt)
        pose = self.odometry.get_pose()
        progress = self.cos * pose.x_m + self.sin * pose.y_m
        v = self.distance.calculate(progress) + self.distance.getSetpoint().velocity
        w = self.heading.calculate(self.odometry.get_heading(), 0.0)
        self.command(ChassisSpeeds(v * self.cos, v * self.sin, w), dt)


class RotationPeer(PeerCycle):
    """A ProfiledPIDControllerRadians on the angle turned (TurnMotion), with
    the linear speed |ω|·r of an arc when a radius is given (ArcMotion): like
    ours, one profiled loop and no second PID. An arc's limits are those its
    radius allows, as ours derives them."""

    def __init__(self, goal_rad, radius_m=0.0):
        super().__init__()
        angular, linear = self.tuning.angular, self.tuning.linear
        max_velocity, acceleration = angular.max_velocity, angular.acceleration
        if radius_m > 0.0:
            max_velocity = min(linear.max_velocity / radius_m, max_velocity)
            acceleration = min(linear.acceleration / radius_m, acceleration)
        gains = self.tuning.heading
        self.angle = ProfiledPIDControllerRadians(
            gains.kp, gains.ki, gains.kd, TrapezoidProfileRadians.Constraints(max_velocity, acceleration), CYCLE_S)
        self.goal_rad = goal_rad
        self.radius_m = radius_m

    def start(self):
        self.angle.reset(0.0)
        self.angle.setGoal(self.goal_rad)

    def update(self, dt):
        self.odometry.update(dt)
        w = self.angle.calculate(self.odometry.get_absolute_heading()) + self.angle.getSetpoint().velocity
        self.command(ChassisSpeeds(abs(w) * self.radius_m, 0.0, w), dt)


class LineFollowPeer(PeerCycle):
    """A PIDController on the line sensor's error and one on the heading, at
    a constant forward speed, the correction shifting the robot sideways
    (DirectionalLineFollowMotion in its Lateral mode)."""

    def __init__(self, error):
        super().__init__()
        self.line = PIDController(0.4, 0.0, 0.1, CYCLE_S)
        self.heading = pid(self.tuning.heading)
        self.error = error
        self.speed_mps = 0.4 * self.tuning.linear.max_velocity

    def update(self, dt):
        self.odometry.update(dt)
        correction = self.line.calculate(self.error, 0.0) * self.tuning.lateral.max_velocity
        w = self.heading.calculate(self.odometry.get_heading(), 0.0)
        self.command(ChassisSpeeds(self.speed_mps, correction, w), dt)


class SplinePeer(PeerCycle):
    """A trajectory through the waypoints from TrajectoryGenerator, sampled
    each cycle and fed to a HolonomicDriveController (SplineMotion)."""

    def __init__(self, waypoints, speed_scale):
        super().__init__()
        limits = self.tuning.linear
        config = TrajectoryConfig(limits.max_velocity * speed_scale, limits.acceleration)
        *interior, last = waypoints
        self.trajectory = TrajectoryGenerator.generateTrajectory(
            Pose2d(0.0, 0.0, Rotation2d(0.0)), [Translation2d(x, y) for x, y in interior],
            Pose2d(last[0], last[1], Rotation2d(0.0)), config)
        gains = self.tuning.heading
        self.controller = HolonomicDriveController(
            pid(self.tuning.distance), pid(self.tuning.distance),
            ProfiledPIDControllerRadians(gains.kp, gains.ki, gains.kd,
                                         TrapezoidProfileRadians.Constraints(self.tuning.angular.max_velocity,
                                                                             self.tuning.angular.acceleration),
                                         CYCLE_S))
        self.time_s = 0.0

    def update(self, dt):
        self.odometry.update(dt)
        pose = self.odometry.get_pose()
        self.time_s += dt
        desired = self.trajectory.sample(self.time_s)
        speeds = self.controller.calculate(Pose2d(pose.x_m, pose.y_m, Rotation2d(pose.heading_rad)), desired,
                                           Rotation2d(0.0))
        self.command(speeds, dt)


# The peer of each of our motions, built to match its maker in benchmark_update.
PEERS = {
    "LinearMotion": lambda: StraightPeer(),
    "DiagonalMotion": lambda: StraightPeer(direction_rad=ours.DIAGONAL_ANGLE_RAD),
    "TurnMotion": lambda: RotationPeer(ours.TURN_GOAL_RAD),
    "ArcMotion": lambda: RotationPeer(ours.ARC_ANGLE_RAD, radius_m=ours.ARC_RADIUS_M),
    "SplineMotion": lambda: SplinePeer(ours.SPLINE_WAYPOINTS, ours.SPLINE_SPEED_SCALE),
    "DirectionalLineFollowMotion": lambda: LineFollowPeer(ours.LINE_SENSOR_ERROR),
}


def main():
    args = ours.parse_args(__doc__.splitlines()[0])
    floor = ours.median_us(vela_call_floor.Empty, args.cycles, args.repeats)
    print(f"µs per update call from Python (median of {args.repeats} x {args.cycles} calls)")
    print(f"{'motion':<30} {'ours':>8} {'wpimath':>9} {'ours/peer':>10}")
    for name, make in ours.MOTIONS.items():
        mine = ours.median_us(make, args.cycles, args.repeats)
        if name in PEERS:
            peer = ours.median_us(PEERS[name], args.cycles, args.repeats)
            print(f"{name:<30} {mine:>8.3f} {peer:>9.3f} {mine / peer:>10.3f}")
        else:
            print(f"{name:<30} {mine:>8.3f} {'':>9} {'':>10}")
    print(f"{'empty bound method (floor)':<30} {floor:>8.3f}")


if __name__ == "__main__":
    main()
