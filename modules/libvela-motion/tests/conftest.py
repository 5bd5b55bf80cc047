"""Shared fixtures of the motion module's Python tests."""

import foundation  # noqa: F401  registers PidConfig, which `motion` needs at import
import drive
import odometry
import simbase
import pytest

import motion


class Robot:
    """A simulated base with its drive, as a robot program would set it up."""

    def __init__(self):
        self.base = simbase.SimulatedBase(max_wheel_speed_mps=1.0, lag_time_constant_s=0.05)
        wheel_loop = drive.VelocityPid(kp=2.0)
        self.drive = drive.Drive(self.base.kinematics, self.base.imu, vx_pid=wheel_loop, vy_pid=wheel_loop,
                                 wz_pid=drive.VelocityPid(kp=1.0))
        self.odometry = self.base.odometry


@pytest.fixture
def make_robot():
    """For tests that must hold the only references to what they build."""
    return Robot


@pytest.fixture
def robot():
    return Robot()


@pytest.fixture
def tuning():
    """The default tuning record with realistic forward, lateral and turning limits."""
    return motion.UnifiedMotionPidConfig(linear=motion.AxisConstraints(0.5, 1.0),
                                         lateral=motion.AxisConstraints(0.5, 1.0),
                                         angular=motion.AxisConstraints(2.0, 4.0))


class ScriptedRobot:
    """A robot that stands where the test puts it: its heading (both readings) is
    `heading_rad`; the kinematics keeps every command and counts hard stops."""

    class Odometry(odometry.IOdometry):
        def __init__(self):
            super().__init__()
            self.heading_rad = 0.0

        def update(self, dt):
            pass

        def get_pose(self):
            return odometry.OdometryPose(heading_rad=self.heading_rad)

        def get_heading(self):
            return self.heading_rad

        def get_absolute_heading(self):
            return self.heading_rad

    class Kinematics(drive.IKinematics):
        def __init__(self):
            super().__init__()
            self.commands = []
            self.hard_stops = 0

        def apply_command(self, command, dt):
            self.commands.append((command.vx_mps, command.vy_mps, command.wz_radps))
            return drive.DriveResult([], False)

        def estimate_velocity(self):
            return drive.ChassisVelocity(0.0, 0.0, 0.0)

        def hard_stop(self):
            self.hard_stops += 1

    class Gyro(drive.Imu):
        def read_gyro(self):
            return [0.0, 0.0, 0.0]

    def __init__(self):
        self.odometry = self.Odometry()
        self.kinematics = self.Kinematics()
        self.drive = drive.Drive(self.kinematics, self.Gyro())


@pytest.fixture
def scripted_robot():
    return ScriptedRobot()


def make_linear_config(distance_m, axis=motion.LinearAxis.Forward, has_distance_target=True):
    config = motion.LinearMotionConfig()
    config.axis = axis
    config.distance_m = distance_m
    config.has_distance_target = has_distance_target
    return config


@pytest.fixture
def linear_config():
    return make_linear_config


def make_turn_config(target_angle_rad, has_angle_target=True):
    config = motion.TurnConfig()
    config.target_angle_rad = target_angle_rad
    config.has_angle_target = has_angle_target
    return config


@pytest.fixture
def turn_config():
    return make_turn_config


def make_arc_config(arc_angle_rad, radius_m=0.5, lateral=False):
    config = motion.ArcMotionConfig()
    config.arc_angle_rad = arc_angle_rad
    config.radius_m = radius_m
    config.lateral = lateral
    return config


@pytest.fixture
def arc_config():
    return make_arc_config


class StillOdometry(odometry.IOdometry):
    """A robot at rest at (x_m, y_m), heading 0; move it by setting x_m and y_m."""

    def __init__(self, x_m=0.0, y_m=0.0):
        super().__init__()
        self.x_m, self.y_m = x_m, y_m

    def update(self, dt):
        pass

    def get_pose(self):
        return odometry.OdometryPose(x_m=self.x_m, y_m=self.y_m)

    def get_heading(self):
        return 0.0

    def get_absolute_heading(self):
        return 0.0


@pytest.fixture
def still_odometry():
    return StillOdometry


def run_motion_to_completion(m, dt=0.01, max_cycles=3000):
    """Updates m until it finishes; returns the number of updates."""
    cycles = 0
    while not m.is_finished():
        assert cycles < max_cycles, "the motion did not finish"
        m.update(dt)
        cycles += 1
    return cycles


@pytest.fixture
def run_to_completion():
    return run_motion_to_completion
