"""Shared fixtures of the motion module's Python tests."""

import foundation  # noqa: F401  registers PidConfig, which `motion` needs at import
import drive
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
    """The default tuning record with realistic forward and lateral limits."""
    return motion.UnifiedMotionPidConfig(linear=motion.AxisConstraints(0.5, 1.0),
                                         lateral=motion.AxisConstraints(0.5, 1.0))


def make_linear_config(distance_m, axis=motion.LinearAxis.Forward, has_distance_target=True):
    config = motion.LinearMotionConfig()
    config.axis = axis
    config.distance_m = distance_m
    config.has_distance_target = has_distance_target
    return config


@pytest.fixture
def linear_config():
    return make_linear_config
