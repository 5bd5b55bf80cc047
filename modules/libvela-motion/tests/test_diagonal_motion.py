"""DiagonalMotion's Python face: its records, construction, methods and runs on the simulated base."""

import gc
import math
import weakref

import foundation  # noqa: F401  registers PidConfig, which `motion` needs at import
import pytest

import motion

CONFIG_FIELDS = ["angle_rad", "distance_m", "speed_scale", "target_heading_rad", "has_distance_target"]
TELEMETRY_FIELDS = ["time_s", "dt", "target_m", "position_m", "predicted_m", "cross_track_m", "distance_error_m",
                    "actual_error_m", "yaw_error_rad", "filtered_velocity_mps", "cmd_vx_mps", "cmd_vy_mps",
                    "cmd_wz_radps", "pid_primary_raw", "pid_cross_raw", "pid_heading_raw", "setpoint_position_m",
                    "setpoint_velocity_mps", "heading_rad", "speed_scale", "heading_scale", "saturated"]


def diagonal_config(angle_rad, distance_m, has_distance_target=True):
    config = motion.DiagonalMotionConfig()
    config.angle_rad = angle_rad
    config.distance_m = distance_m
    config.has_distance_target = has_distance_target
    return config


def public_names(cls):
    return [name for name in vars(cls) if not name.startswith("_")]


def test_config_defaults_and_constructor():
    config = motion.DiagonalMotionConfig()
    assert public_names(motion.DiagonalMotionConfig) == CONFIG_FIELDS
    assert [getattr(config, name) for name in CONFIG_FIELDS] == [0.0, 0.0, 1.0, 0.0, True]
    with pytest.raises(TypeError):
        motion.DiagonalMotionConfig(0.5)
    config.speed_scale = 5.0
    assert config.speed_scale == 5.0  # the motion clamps, not the record


def test_doc_strings():
    assert motion.DiagonalMotionConfig.has_distance_target.__doc__ == (
        "True when distance_m is a real positional goal. Set False when the motion is terminated by an external "
        "until-condition (required for SpeedMode, where BEMF-based distance is unavailable).")
    for name in CONFIG_FIELDS[:-1]:
        assert not getattr(motion.DiagonalMotionConfig, name).__doc__, name
    for cls in (motion.DiagonalMotionConfig, motion.DiagonalMotionTelemetry, motion.DiagonalMotion):
        assert cls.__doc__ is None, cls.__name__
    # Methods carry only the generated signature line.
    for name in ("start", "update", "is_finished", "get_telemetry"):
        assert getattr(motion.DiagonalMotion, name).__doc__.strip().count("\n") == 0, name
    assert motion.DiagonalMotion.get_telemetry.__doc__.strip() == (
        "get_telemetry(self: motion.DiagonalMotion) -> list[motion.DiagonalMotionTelemetry]")
    assert motion.DiagonalMotion.update.__doc__.strip() == "update(self: motion.DiagonalMotion, dt: float) -> None"


def test_motion_has_only_its_own_methods():
    assert motion.DiagonalMotion.__mro__[1] is motion.Motion
    assert public_names(motion.DiagonalMotion) == ["start", "update", "is_finished", "get_telemetry"]


def test_telemetry_class_is_read_only_and_has_no_constructor(robot, tuning):
    with pytest.raises(TypeError, match=r"^motion\.DiagonalMotionTelemetry: No constructor defined!$"):
        motion.DiagonalMotionTelemetry()
    assert public_names(motion.DiagonalMotionTelemetry) == TELEMETRY_FIELDS
    assert motion.DiagonalMotionTelemetry is not motion.LinearMotionTelemetry

    m = motion.DiagonalMotion(robot.drive, robot.odometry, tuning, diagonal_config(0.5, 1.0))
    m.update(0.01)
    (record,) = m.get_telemetry()
    assert type(record) is motion.DiagonalMotionTelemetry
    assert type(record.saturated) is bool and type(record.time_s) is float
    for name in TELEMETRY_FIELDS:
        with pytest.raises(AttributeError):
            setattr(record, name, 0)


@pytest.mark.parametrize("position", range(4))
@pytest.mark.parametrize("wrong", [None, "wrong type"])
def test_constructor_refuses_none_and_wrong_types(robot, tuning, position, wrong):
    args = [robot.drive, robot.odometry, tuning, motion.DiagonalMotionConfig()]
    args[position] = args[(position + 1) % 4] if wrong == "wrong type" else None
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        motion.DiagonalMotion(*args)


def test_constructor_takes_keywords_and_copies_the_config(robot, tuning):
    config = diagonal_config(0.5, 0.0)
    m = motion.DiagonalMotion(config=config, pid_config=tuning, odometry=robot.odometry, drive=robot.drive)
    config.distance_m = 1.0
    m.update(0.01)
    assert m.is_finished() is True
    assert m.get_telemetry() == []


def test_keeps_drive_odometry_and_tuning_alive(make_robot):
    robot = make_robot()
    drive_, odometry, tuning = robot.drive, robot.odometry, motion.UnifiedMotionPidConfig()
    m = motion.DiagonalMotion(drive_, odometry, tuning, motion.DiagonalMotionConfig())
    alive = [weakref.ref(obj) for obj in (drive_, odometry, tuning)]
    del robot, drive_, odometry, tuning
    gc.collect()
    assert all(ref() is not None for ref in alive)
    m.update(0.01)
    assert m.is_finished()
    del m
    gc.collect()
    assert all(ref() is None for ref in alive)


def test_default_tuning_refuses_a_profiled_run(robot):
    m = motion.DiagonalMotion(robot.drive, robot.odometry, motion.UnifiedMotionPidConfig(), diagonal_config(0.5, 1.0))
    with pytest.raises(ValueError, match="^TrapezoidalProfile: max_velocity must be positive$"):
        m.update(0.02)
    assert m.get_telemetry() == []
    assert m.is_finished() is False


@pytest.mark.parametrize("field", ["angle_rad", "distance_m", "target_heading_rad"])
@pytest.mark.parametrize("value", [math.nan, -math.inf])
def test_non_finite_targets_are_refused_at_start(robot, tuning, field, value):
    config = diagonal_config(0.5, 1.0)
    setattr(config, field, value)
    m = motion.DiagonalMotion(robot.drive, robot.odometry, tuning, config)
    for start in (m.start, lambda: m.update(0.01)):
        with pytest.raises(ValueError, match=f"^DiagonalMotion: {field} must be finite \\(got (nan|-inf)\\)$"):
            start()
    assert m.get_telemetry() == []
    assert (robot.base.x_m, robot.base.y_m) == (0.0, 0.0)


@pytest.mark.parametrize("dt", [0.0, -0.01, math.nan, math.inf])
def test_unusable_dt_is_skipped(robot, tuning, dt):
    m = motion.DiagonalMotion(robot.drive, robot.odometry, tuning, diagonal_config(0.5, 1.0))
    for _ in range(10):
        m.update(0.01)
    position = (robot.base.x_m, robot.base.y_m)
    assert m.update(dt) is None
    assert (robot.base.x_m, robot.base.y_m) == position
    assert len(m.get_telemetry()) == 10


def test_telemetry_lists_are_snapshots_and_keep_every_record(robot, tuning):
    m = motion.DiagonalMotion(robot.drive, robot.odometry, tuning, diagonal_config(0.5, 1.0, False))
    for _ in range(3):
        m.update(0.01)
    early = m.get_telemetry()
    early_positions = [r.position_m for r in early]
    for _ in range(3100):
        m.update(0.01)
    assert [r.position_m for r in early] == early_positions
    late = m.get_telemetry()
    assert len(late) == 3103  # never trimmed
    assert late[0].time_s == pytest.approx(0.01)
    del m
    gc.collect()
    assert early[2].time_s == pytest.approx(0.03)


def test_reads_tolerance_from_the_callers_tuning_record_but_copies_its_limits(robot, tuning):
    tuning.distance_tolerance_m = 0.0  # never met exactly: the motion holds on at its goal
    m = motion.DiagonalMotion(robot.drive, robot.odometry, tuning, diagonal_config(0.5, 0.6))
    # Limits were copied when the motion was built: zeroing them now changes nothing.
    tuning.linear = motion.AxisConstraints()
    for _ in range(400):
        m.update(0.01)
    assert not m.is_finished()
    assert m.get_telemetry()[-1].distance_error_m == pytest.approx(0.0, abs=1e-3)
    # The tolerance is read each cycle.
    tuning.distance_tolerance_m = 0.01
    m.update(0.01)
    assert m.is_finished()


@pytest.mark.parametrize("angle_deg, distance_m", [(30.0, 0.8), (90.0, -0.4), (-135.0, 0.5)])
def test_runs_to_its_target_on_the_simulated_base(robot, tuning, angle_deg, distance_m, run_to_completion):
    angle_rad = math.radians(angle_deg)
    m = motion.DiagonalMotion(robot.drive, robot.odometry, tuning, diagonal_config(angle_rad, distance_m))
    cycles = run_to_completion(m)

    x_m, y_m = robot.base.x_m, robot.base.y_m
    progress = math.cos(angle_rad) * x_m + math.sin(angle_rad) * y_m
    cross_track = math.cos(angle_rad) * y_m - math.sin(angle_rad) * x_m
    assert abs(progress - distance_m) <= tuning.distance_tolerance_m
    assert abs(cross_track) < 1e-3
    assert abs(robot.base.heading_rad) < 1e-3
    # Profile time at 0.5 m/s and 1 m/s², plus a little to settle.
    assert cycles * 0.01 < abs(distance_m) / 0.5 + 0.5 + 0.5
    last = m.get_telemetry()[-1]
    assert last.target_m == distance_m
    assert last.position_m == pytest.approx(progress, abs=2e-3)


def test_update_through_the_base_class_runs_the_override(robot, tuning):
    m = motion.DiagonalMotion(robot.drive, robot.odometry, tuning, diagonal_config(0.5, 1.0))
    motion.Motion.update(m, 0.01)
    motion.Motion.start(m)
    assert len(m.get_telemetry()) == 1
    assert motion.Motion.is_finished(m) is False
