"""What the motions refuse in Python, and what they ride over: numbers that can never be meant are ValueErrors
naming the field, where the motion takes them; a heading that glitches once does not stop a path."""

import math
import re

import foundation  # noqa: F401  registers PidConfig, which `motion` needs at import
import odometry
import pytest

import motion


def linear_config():
    config = motion.LinearMotionConfig()
    config.distance_m = 0.5
    return config


def turn_config():
    config = motion.TurnConfig()
    config.target_angle_rad = 1.0
    return config


def arc_config():
    config = motion.ArcMotionConfig()
    config.radius_m = 0.5
    config.arc_angle_rad = 1.0
    return config


def spline_config(waypoints=((1.0, 0.0),)):
    config = motion.SplineMotionConfig()
    config.waypoints_m = list(waypoints)
    return config


def line_follow_config():
    config = motion.DirectionalLineFollowMotionConfig()
    config.heading_speed = 0.4
    config.distance_m = 0.5
    config.has_distance_target = True
    return config


def set_heading_kd(tuning, config):
    tuning.heading.kd = math.inf


def set_speed_scale(tuning, config):
    config.speed_scale = math.nan


def set_angular_acceleration(tuning, config):
    tuning.angular = motion.AxisConstraints(2.0, math.nan)


def set_velocity_ff(tuning, config):
    tuning.velocity_ff = math.nan


@pytest.mark.parametrize("make, make_config, spoil, message", [
    (motion.LinearMotion, linear_config, set_heading_kd, "LinearMotion: heading.kd must be finite (got inf)"),
    (motion.TurnMotion, turn_config, set_speed_scale, "TurnMotion: speed_scale must be a number (got nan)"),
    (motion.ArcMotion, arc_config, set_angular_acceleration,
     "ArcMotion: angular.acceleration must be a number (got nan)"),
    (motion.SplineMotion, spline_config, set_velocity_ff, "SplineMotion: velocity_ff must be finite (got nan)"),
])
def test_construction_refuses_a_number_it_copies_naming_the_field(robot, tuning, make, make_config, spoil, message):
    config = make_config()
    spoil(tuning, config)
    with pytest.raises(ValueError, match=f"^{re.escape(message)}$"):
        make(robot.drive, robot.odometry, tuning, config)


def test_line_follower_refuses_its_numbers_at_start_and_stays_not_started(robot, tuning):
    config = line_follow_config()
    config.kp = math.inf
    follow = motion.DirectionalLineFollowMotion(robot.drive, robot.odometry, tuning, config)
    for start in (follow.start, lambda: follow.update(0.01)):
        with pytest.raises(ValueError, match=r"^DirectionalLineFollowMotion: kp must be finite \(got inf\)$"):
            start()
    assert not follow.is_finished()
    assert follow.get_telemetry() == []


def test_spline_refuses_waypoints_too_far_out_for_a_path(robot, tuning):
    path = motion.SplineMotion(robot.drive, robot.odometry, tuning, spline_config([(1e300, 0.0)]))
    for start in (path.start, lambda: path.update(0.01), path.start):
        with pytest.raises(ValueError, match="^SplineMotion: waypoints_m must give a path of finite length$"):
            start()
    assert not path.is_finished()
    assert path.get_telemetry() == []
    assert (robot.base.x_m, robot.base.y_m) == (0.0, 0.0)


class GlitchingOdometry(odometry.IOdometry):
    """Reads through to the simulated base's odometry; the heading reads `glitch` in the cycles listed, and the start
    pose reads `start_glitch` once."""

    def __init__(self, inner, glitch_cycles=(), glitch=math.nan, start_glitch=None):
        super().__init__()
        self.inner, self.glitch_cycles, self.glitch, self.start_glitch = inner, set(glitch_cycles), glitch, start_glitch
        self.cycle = -1

    def update(self, dt):
        self.cycle += 1
        self.inner.update(dt)

    def get_pose(self):
        pose = self.inner.get_pose()
        if self.start_glitch is not None:
            pose.x_m, self.start_glitch = self.start_glitch, None
        return pose

    def get_heading(self):
        return self.glitch if self.cycle in self.glitch_cycles else self.inner.get_heading()

    def get_absolute_heading(self):
        return self.inner.get_absolute_heading()


@pytest.mark.parametrize("start", ["start", "update"])
def test_a_start_position_that_is_not_finite_is_refused_and_the_next_start_runs(make_robot, tuning, start,
                                                                                 run_to_completion):
    robot = make_robot()
    reading = GlitchingOdometry(robot.odometry, start_glitch=math.nan)
    move = motion.LinearMotion(robot.drive, reading, tuning, linear_config())
    with pytest.raises(ValueError, match=r"^LinearMotion: start position must be finite \(got x_m=nan, y_m=0\)$"):
        move.start() if start == "start" else move.update(0.01)
    assert not move.is_finished()
    assert move.get_telemetry() == []

    run_to_completion(move)
    assert robot.base.x_m == pytest.approx(0.5, abs=tuning.distance_tolerance_m)


def run_path(make_robot, tuning, glitch_cycles=(), glitch=math.nan):
    robot = make_robot()
    reading = GlitchingOdometry(robot.odometry, glitch_cycles, glitch)
    config = spline_config([(1.0, 0.0), (1.5, 0.5), (1.5, 1.2)])
    config.final_heading_rad = math.pi / 2
    path = motion.SplineMotion(robot.drive, reading, tuning, config)
    cycles = 0
    while not path.is_finished():
        assert cycles < 3000, "the path did not finish"
        path.update(0.01)
        cycles += 1
    return robot.base, path.get_telemetry()


@pytest.mark.parametrize("glitch", [math.nan, math.inf])
@pytest.mark.parametrize("cycle", [0, 150])
def test_a_heading_that_glitches_once_does_not_stop_the_path(make_robot, tuning, glitch, cycle):
    clean_base, clean_records = run_path(make_robot, tuning)
    base, records = run_path(make_robot, tuning, [cycle], glitch)

    assert all(math.isfinite(value) for r in records for value in (r.cmd_vx_mps, r.cmd_vy_mps, r.cmd_wz_radps))
    assert not math.isfinite(records[cycle].heading_rad)  # the record shows the reading
    assert math.isfinite(base.x_m) and math.isfinite(base.y_m)
    assert math.hypot(base.x_m - clean_base.x_m, base.y_m - clean_base.y_m) < 1e-3
    assert len(records) == pytest.approx(len(clean_records), abs=5)
