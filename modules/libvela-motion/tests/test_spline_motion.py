"""SplineMotion's Python face: its records and their conversions, construction, methods and runs on the simulated
base."""

import gc
import math
import weakref

import foundation  # noqa: F401  registers PidConfig, which `motion` needs at import
import pytest

import motion

TELEMETRY_FIELDS = ["time_s", "dt", "arc_length_m", "arc_target_m", "cross_track_m", "heading_rad",
                    "target_heading_rad", "heading_error_rad", "filtered_velocity_mps", "cmd_vx_mps", "cmd_vy_mps",
                    "cmd_wz_radps", "setpoint_position_m", "setpoint_velocity_mps", "saturated"]
NO_PATH = "^CatmullRomSpline requires at least 2 waypoints$"


def make_config(waypoints, headings=(), final_heading=None):
    config = motion.SplineMotionConfig()
    config.waypoints_m = waypoints
    config.headings_rad = headings
    config.final_heading_rad = final_heading
    return config


def test_config_defaults_and_constructor():
    config = motion.SplineMotionConfig()
    assert [config.waypoints_m, config.headings_rad, config.speed_scale, config.final_heading_rad] == [[], [], 1.0,
                                                                                                      None]
    with pytest.raises(TypeError):
        motion.SplineMotionConfig([(1.0, 0.0)])
    attributes = [name for name in vars(motion.SplineMotionConfig) if not name.startswith("_")]
    assert attributes == ["waypoints_m", "headings_rad", "speed_scale", "final_heading_rad"]


@pytest.mark.parametrize("value", [[(1, 0), (2, 1)], [[1, 0], [2, 1]], ((1, 0), (2, 1)), [(1.0, 0), [2, 1.0]]])
def test_waypoints_take_sequences_of_pairs_and_read_back_float_tuples(value):
    config = motion.SplineMotionConfig()
    config.waypoints_m = value
    read = config.waypoints_m
    assert read == [(1.0, 0.0), (2.0, 1.0)]
    assert type(read) is list
    assert all(type(item) is tuple and all(type(number) is float for number in item) for item in read)


@pytest.mark.parametrize("value", [[(1, 2, 3)], [(1,)], [(1, "x")], ["ab"], "ab", b"ab", 5, 1.5, None, [(1, 0), 2],
                                   {(1, 0)}])
def test_waypoints_refuse_anything_else_and_keep_their_value(value):
    config = make_config([(1, 0)])
    with pytest.raises(TypeError):
        config.waypoints_m = value
    assert config.waypoints_m == [(1.0, 0.0)]


def test_headings_take_any_sequence_of_numbers():
    config = motion.SplineMotionConfig()
    config.headings_rad = (0.5, 1)
    assert config.headings_rad == [0.5, 1.0]
    assert all(type(value) is float for value in config.headings_rad)
    for value in ["0.5", 0.5, [0.5, "x"], [None], None]:
        with pytest.raises(TypeError):
            config.headings_rad = value
        assert config.headings_rad == [0.5, 1.0]


def test_lists_read_from_the_config_are_detached():
    config = make_config([(1, 0)], [0.25])
    config.waypoints_m.append((3.0, 0.0))
    config.headings_rad.append(0.5)
    waypoints = config.waypoints_m
    waypoints[0] = (9.0, 9.0)
    assert config.waypoints_m == [(1.0, 0.0)]
    assert config.headings_rad == [0.25]
    assert config.waypoints_m is not config.waypoints_m


def test_final_heading_is_optional():
    config = motion.SplineMotionConfig()
    config.final_heading_rad = 1.5
    assert config.final_heading_rad == 1.5
    config.final_heading_rad = 2
    assert config.final_heading_rad == 2.0 and type(config.final_heading_rad) is float
    with pytest.raises(TypeError):
        config.final_heading_rad = "1.5"
    assert config.final_heading_rad == 2.0
    config.final_heading_rad = None
    assert config.final_heading_rad is None
    config.speed_scale = 3
    assert config.speed_scale == 3.0  # the motion clamps, not the record


def test_telemetry_records_are_read_only_and_hide_the_exceeded_flag(robot, tuning):
    m = motion.SplineMotion(robot.drive, robot.odometry, tuning, make_config([(1, 0)]))
    with pytest.raises(TypeError, match=r"^motion\.SplineMotionTelemetry: No constructor defined!$"):
        motion.SplineMotionTelemetry()
    m.update(0.01)
    (record,) = m.get_telemetry()
    assert [name for name in vars(motion.SplineMotionTelemetry) if not name.startswith("_")] == TELEMETRY_FIELDS
    assert type(record.saturated) is bool
    assert all(type(getattr(record, name)) is float for name in TELEMETRY_FIELDS[:-1])
    with pytest.raises(AttributeError):
        record.cross_track_exceeded
    for name in TELEMETRY_FIELDS:
        with pytest.raises(AttributeError):
            setattr(record, name, 0)


def test_classes_have_no_doc_strings():
    for cls in (motion.SplineMotionConfig, motion.SplineMotionTelemetry, motion.SplineMotion):
        assert cls.__doc__ is None, cls
    assert motion.SplineMotion.__mro__[1] is motion.Motion
    for name in ("start", "update", "is_finished", "get_telemetry"):
        assert getattr(motion.SplineMotion, name).__doc__.strip().startswith(name + "(self: motion.SplineMotion")


def test_no_waypoints_builds_but_every_start_raises(robot, tuning):
    m = motion.SplineMotion(robot.drive, robot.odometry, tuning, motion.SplineMotionConfig())
    with pytest.raises(ValueError, match=NO_PATH):
        m.start()
    with pytest.raises(ValueError, match=NO_PATH):
        m.start()
    with pytest.raises(ValueError, match=NO_PATH):
        m.update(0.01)
    assert m.is_finished() is False
    assert m.get_telemetry() == []


@pytest.mark.parametrize("config, message", [
    (make_config([(1, 0), (2, 0)], [0.5]),
     "^SplineMotion: headings_rad must hold one heading per waypoint \\(got 1 for 2 waypoints\\)$"),
    (make_config([(1, math.nan)]), "^SplineMotion: waypoints_m must be finite \\(got nan\\)$"),
    (make_config([(math.inf, 0)]), "^SplineMotion: waypoints_m must be finite \\(got inf\\)$"),
    (make_config([(1, 0)], [-math.inf]), "^SplineMotion: headings_rad must be finite \\(got -inf\\)$"),
    (make_config([(1, 0)], final_heading=math.nan), "^SplineMotion: final_heading_rad must be finite \\(got nan\\)$"),
])
def test_unusable_configs_are_refused_at_every_start(robot, tuning, config, message):
    m = motion.SplineMotion(robot.drive, robot.odometry, tuning, config)
    for start in (m.start, lambda: m.update(0.01), m.start):
        with pytest.raises(ValueError, match=message):
            start()
    assert m.get_telemetry() == []
    assert (robot.base.x_m, robot.base.y_m) == (0.0, 0.0)


@pytest.mark.parametrize("waypoint", [(1.0, 0.0), (0.0, 0.0)])
def test_default_tuning_refuses_a_profiled_run(robot, waypoint):
    m = motion.SplineMotion(robot.drive, robot.odometry, motion.UnifiedMotionPidConfig(), make_config([waypoint]))
    for _ in range(2):
        with pytest.raises(ValueError, match="^TrapezoidalProfile: max_velocity must be positive$"):
            m.update(0.02)
    assert m.get_telemetry() == []


@pytest.mark.parametrize("position", range(4))
def test_constructor_refuses_none_and_wrong_types(robot, tuning, position):
    args = [robot.drive, robot.odometry, tuning, motion.SplineMotionConfig()]
    args[position] = None
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        motion.SplineMotion(*args)
    args[position] = motion.LinearMotionConfig() if position != 3 else tuning
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        motion.SplineMotion(*args)


@pytest.mark.parametrize("change_after_start", [False, True])
def test_the_motion_keeps_its_own_copy_of_the_config(robot, tuning, change_after_start, still_odometry):
    still = still_odometry()
    config = make_config([(1, 0)])
    m = motion.SplineMotion(config=config, pid_config=tuning, odometry=still, drive=robot.drive)
    if change_after_start:
        m.start()
    config.waypoints_m = [(0, 5)]
    config.headings_rad = [1.0]
    m.update(0.01)
    (record,) = m.get_telemetry()
    assert record.arc_target_m == pytest.approx(1.0, abs=1e-12)
    assert record.target_heading_rad == pytest.approx(0.0, abs=1e-12)


def test_keeps_drive_odometry_and_tuning_alive(make_robot, still_odometry):
    robot = make_robot()
    still = still_odometry(x_m=0.5)
    tuning = motion.UnifiedMotionPidConfig(linear=motion.AxisConstraints(0.5, 1.0))
    m = motion.SplineMotion(robot.drive, still, tuning, make_config([(1, 0)]))
    alive = [weakref.ref(obj) for obj in (robot.drive, still, tuning)]
    del robot, still, tuning
    gc.collect()
    assert all(ref() is not None for ref in alive)
    m.update(0.01)
    assert len(m.get_telemetry()) == 1
    del m
    gc.collect()
    assert all(ref() is None for ref in alive)


def test_telemetry_lists_are_snapshots(robot, tuning):
    m = motion.SplineMotion(robot.drive, robot.odometry, tuning, make_config([(1, 0), (1.5, 0.5)]))
    assert m.get_telemetry() == []
    m.start()
    assert m.get_telemetry() == []
    for _ in range(3):
        m.update(0.01)
    early = m.get_telemetry()
    lengths = [r.arc_length_m for r in early]
    for _ in range(5):
        m.update(0.01)
    assert len(early) == 3 and [r.arc_length_m for r in early] == lengths
    assert [r.time_s for r in m.get_telemetry()] == pytest.approx([0.01 * k for k in range(1, 9)])
    del m
    gc.collect()
    assert early[2].time_s == pytest.approx(0.03)


def test_update_through_the_base_class_runs_the_override(robot, tuning):
    m = motion.SplineMotion(robot.drive, robot.odometry, tuning, make_config([(1, 0)]))
    motion.Motion.update(m, 0.01)
    motion.Motion.start(m)
    assert len(m.get_telemetry()) == 1
    assert motion.Motion.is_finished(m) is False


@pytest.mark.parametrize("dt", [0.0, -0.01, math.nan, math.inf])
def test_unusable_dt_is_skipped(robot, tuning, dt):
    m = motion.SplineMotion(robot.drive, robot.odometry, tuning, make_config([(1, 0)]))
    m.update(0.01)
    x_m = robot.base.x_m
    assert m.update(dt) is None
    assert robot.base.x_m == x_m
    assert len(m.get_telemetry()) == 1


@pytest.mark.parametrize("config", [
    make_config([(1, 0), (1.5, 0.5), (1.5, 1.2)], final_heading=math.pi / 2),
    make_config([(0.5, 0.3), (1.0, -0.2)], headings=[0.3, -0.4]),
    make_config([(0.0, -0.8)], final_heading=0.0),  # sideways, holding the heading
])
def test_runs_to_the_last_waypoint_on_the_simulated_base(robot, tuning, config, run_to_completion):
    m = motion.SplineMotion(robot.drive, robot.odometry, tuning, config)
    run_to_completion(m)
    last_x, last_y = config.waypoints_m[-1]
    assert math.hypot(robot.base.x_m - last_x, robot.base.y_m - last_y) <= tuning.distance_tolerance_m
    records = m.get_telemetry()
    assert records[-1].arc_target_m == pytest.approx(records[0].arc_target_m)
    assert max(abs(r.cross_track_m) for r in records) < 0.15
