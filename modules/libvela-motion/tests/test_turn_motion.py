"""TurnMotion's Python face: its config record, construction, methods and turns on the simulated base."""

import gc
import math
import weakref

import foundation  # noqa: F401  registers PidConfig, which `motion` needs at import
import pytest

import motion


def test_config_defaults_and_constructor():
    config = motion.TurnConfig()
    assert [name for name in vars(motion.TurnConfig) if not name.startswith("_")] == [
        "target_angle_rad", "speed_scale", "kS", "has_angle_target"]
    assert [config.target_angle_rad, config.speed_scale, config.kS, config.has_angle_target] == [0.0, 1.0, 0.0, True]
    assert type(config.has_angle_target) is bool
    assert motion.TurnConfig.has_angle_target.__doc__ == (
        "True when target_angle_rad is a real angular goal. Set False when the turn is terminated by an external "
        "until-condition (required for SpeedMode, where BEMF-based heading integration is unavailable).")
    assert motion.TurnConfig.__doc__ is None
    with pytest.raises(TypeError):
        motion.TurnConfig(1.57)
    config.speed_scale = 5.0
    assert config.speed_scale == 5.0  # the motion clamps, not the record


def test_is_a_motion_without_telemetry(robot, tuning, turn_config):
    m = motion.TurnMotion(robot.drive, robot.odometry, tuning, turn_config(1.0))
    assert isinstance(m, motion.Motion)
    assert motion.TurnMotion.__doc__ is None
    assert not hasattr(m, "get_telemetry")
    assert not hasattr(motion, "TurnMotionTelemetry")
    assert [name for name in vars(motion.TurnMotion) if not name.startswith("_")] == [
        "start", "start_warm", "update", "is_finished", "has_reached_angle", "set_suppress_hard_stop",
        "get_filtered_velocity"]


def test_method_doc_strings():
    docs = {
        "start_warm": "Begin turn from current state without resetting odometry.",
        "has_reached_angle": "Check if target angle is reached (ignores velocity settling).",
        "set_suppress_hard_stop": "When true, complete() will not call hardStop().",
        "get_filtered_velocity": "Current filtered angular velocity (rad/s).",
    }
    for name, doc in docs.items():
        signature, *text = getattr(motion.TurnMotion, name).__doc__.strip().split("\n")
        assert signature.startswith(name + "(self: motion.TurnMotion")
        assert "\n".join(text).strip() == doc
    assert motion.TurnMotion.start_warm.__doc__.startswith(
        "start_warm(self: motion.TurnMotion, heading_offset_rad: float, initial_angular_velocity: float) -> None")


def test_constructor_takes_keywords_and_copies_the_config(robot, tuning, turn_config):
    config = turn_config(0.0)
    m = motion.TurnMotion(config=config, pid_config=tuning, odometry=robot.odometry, drive=robot.drive)
    config.target_angle_rad = 1.0
    m.update(0.01)
    assert m.is_finished()
    with pytest.raises(TypeError):
        motion.TurnMotion(robot.drive, robot.odometry, tuning, motion.LinearMotionConfig())


def test_keeps_drive_odometry_and_tuning_alive(make_robot):
    robot = make_robot()
    tuning = motion.UnifiedMotionPidConfig()
    m = motion.TurnMotion(robot.drive, robot.odometry, tuning, motion.TurnConfig())
    alive = [weakref.ref(obj) for obj in (robot.drive, robot.base, tuning)]
    del robot, tuning
    gc.collect()
    assert all(ref() is not None for ref in alive)
    m.update(0.01)
    assert m.is_finished()
    del m
    gc.collect()
    assert all(ref() is None for ref in alive)


def test_default_tuning_refuses_a_profiled_turn(robot, turn_config):
    m = motion.TurnMotion(robot.drive, robot.odometry, motion.UnifiedMotionPidConfig(), turn_config(1.0))
    with pytest.raises(ValueError, match="^TrapezoidalProfile: max_velocity must be positive$"):
        m.update(0.02)
    assert not m.is_finished()


def test_default_config_finishes_on_the_first_update(robot):
    m = motion.TurnMotion(robot.drive, robot.odometry, motion.UnifiedMotionPidConfig(), motion.TurnConfig())
    assert m.has_reached_angle() is False  # not started
    m.update(0.02)
    assert m.is_finished() is True
    assert m.has_reached_angle() is True


@pytest.mark.parametrize("value", [math.nan, math.inf, -math.inf])
def test_non_finite_targets_are_refused_at_start(robot, tuning, value, turn_config):
    m = motion.TurnMotion(robot.drive, robot.odometry, tuning, turn_config(value))
    for start in (m.start, lambda: m.update(0.01), lambda: m.start_warm(0.0, 0.1)):
        with pytest.raises(ValueError, match="^TurnMotion: target_angle_rad must be finite"):
            start()
    assert m.has_reached_angle() is False  # still not started
    assert robot.base.heading_rad == 0.0


@pytest.mark.parametrize("dt", [0.0, -0.01, math.nan, math.inf])
def test_unusable_dt_is_skipped_silently(scripted_robot, tuning, dt, turn_config):
    m = motion.TurnMotion(scripted_robot.drive, scripted_robot.odometry, tuning, turn_config(1.0))
    m.update(0.01)
    commands = list(scripted_robot.kinematics.commands)
    assert m.update(dt) is None
    assert scripted_robot.kinematics.commands == commands
    assert scripted_robot.drive.target_velocity.wz_radps == commands[-1][2]


def test_start_warm_by_keywords_is_the_positional_call(tuning, make_robot, turn_config):
    by_keywords, positional = make_robot(), make_robot()
    warm = motion.TurnMotion(by_keywords.drive, by_keywords.odometry, tuning, turn_config(1.0))
    also_warm = motion.TurnMotion(positional.drive, positional.odometry, tuning, turn_config(1.0))
    assert warm.start_warm(heading_offset_rad=0.3, initial_angular_velocity=0.5) is None
    also_warm.start_warm(0.0, 0.5)  # the offset has no effect
    assert warm.get_filtered_velocity() == also_warm.get_filtered_velocity() == 0.5
    for _ in range(20):
        warm.update(0.01)
        also_warm.update(0.01)
    assert by_keywords.base.heading_rad == positional.base.heading_rad > 0.0


def test_suppressed_hard_stop_still_commands_zero(scripted_robot):
    m = motion.TurnMotion(scripted_robot.drive, scripted_robot.odometry, motion.UnifiedMotionPidConfig(),
                          motion.TurnConfig())
    assert m.set_suppress_hard_stop(True) is None
    m.update(0.01)
    assert m.is_finished()
    assert scripted_robot.kinematics.hard_stops == 0
    assert scripted_robot.kinematics.commands == [(0.0, 0.0, 0.0)]


def test_reads_the_angle_tolerance_live(scripted_robot, tuning, turn_config):
    m = motion.TurnMotion(scripted_robot.drive, scripted_robot.odometry, tuning, turn_config(1.0))
    m.start()
    scripted_robot.odometry.heading_rad = 0.75  # stuck 0.25 rad short
    for _ in range(60):
        m.update(0.01)
    assert not m.is_finished() and not m.has_reached_angle()
    tuning.angle_tolerance_rad = 0.25
    assert m.has_reached_angle()
    m.update(0.01)
    assert m.is_finished()


@pytest.mark.parametrize("target_deg", [270.0, -90.0, 400.0])
def test_turns_to_its_target_on_the_simulated_base(robot, tuning, target_deg, turn_config, run_to_completion):
    target_rad = math.radians(target_deg)
    m = motion.TurnMotion(robot.drive, robot.odometry, tuning, turn_config(target_rad))
    cycles = run_to_completion(m)
    assert abs(robot.base.heading_rad - target_rad) <= tuning.angle_tolerance_rad
    # A turn in place: the base stays where it was.
    assert math.hypot(robot.base.x_m, robot.base.y_m) < 1e-9
    # Profile time at 2 rad/s and 4 rad/s², plus a little to settle.
    assert cycles * 0.01 < abs(target_rad) / 2.0 + 0.5 + 0.5
    assert m.has_reached_angle()
    assert abs(m.get_filtered_velocity()) < 0.05


def test_update_through_the_base_class_runs_the_override(scripted_robot, tuning, turn_config):
    m = motion.TurnMotion(scripted_robot.drive, scripted_robot.odometry, tuning, turn_config(1.0))
    motion.Motion.update(m, 0.01)
    assert len(scripted_robot.kinematics.commands) == 1
    assert motion.Motion.is_finished(m) is False
