"""ArcMotion's Python face: its records, construction, methods and arcs on the simulated base."""

import gc
import math
import weakref

import foundation  # noqa: F401  registers PidConfig, which `motion` needs at import
import pytest

import motion

TELEMETRY_FIELDS = ["time_s", "dt", "target_angle_rad", "heading_rad", "heading_error_rad", "arc_position_m",
                    "arc_target_m", "filtered_velocity_radps", "cmd_vx_mps", "cmd_vy_mps", "cmd_wz_radps", "pid_raw",
                    "setpoint_position_rad", "setpoint_velocity_radps", "saturated"]


def test_config_defaults_and_constructor():
    config = motion.ArcMotionConfig()
    assert [name for name in vars(motion.ArcMotionConfig) if not name.startswith("_")] == [
        "radius_m", "arc_angle_rad", "speed_scale", "lateral"]
    assert [config.radius_m, config.arc_angle_rad, config.speed_scale, config.lateral] == [0.0, 0.0, 1.0, False]
    assert type(config.lateral) is bool
    assert not any(getattr(motion.ArcMotionConfig, name).__doc__
                   for name in ("radius_m", "arc_angle_rad", "speed_scale", "lateral"))
    with pytest.raises(TypeError):
        motion.ArcMotionConfig(0.5)


def test_classes_have_no_class_doc_string():
    for cls in (motion.ArcMotionConfig, motion.ArcMotionTelemetry, motion.ArcMotion):
        assert cls.__doc__ is None, cls.__name__
    assert issubclass(motion.ArcMotion, motion.Motion)


def test_telemetry_records_are_read_only_copies(robot, tuning, arc_config):
    with pytest.raises(TypeError, match=r"^motion\.ArcMotionTelemetry: No constructor defined!$"):
        motion.ArcMotionTelemetry()
    m = motion.ArcMotion(robot.drive, robot.odometry, tuning, arc_config(1.0))
    assert m.get_telemetry() == []
    m.update(0.01)
    (record,) = m.get_telemetry()
    assert [name for name in vars(motion.ArcMotionTelemetry) if not name.startswith("_")] == TELEMETRY_FIELDS
    assert type(record.saturated) is bool
    assert all(type(getattr(record, name)) is float for name in TELEMETRY_FIELDS[:-1])
    for name in ("time_s", "pid_raw", "saturated"):
        with pytest.raises(AttributeError):
            setattr(record, name, 0)


def test_telemetry_lists_are_snapshots(robot, tuning, arc_config):
    m = motion.ArcMotion(robot.drive, robot.odometry, tuning, arc_config(1.0))
    for _ in range(3):
        m.update(0.01)
    early = m.get_telemetry()
    early_headings = [r.heading_rad for r in early]
    assert [r.time_s for r in early] == pytest.approx([0.01, 0.02, 0.03])
    for _ in range(5):
        m.update(0.01)
    assert [r.heading_rad for r in early] == early_headings
    late = m.get_telemetry()
    assert len(late) == 8 and late is not m.get_telemetry()
    del m
    gc.collect()
    assert early[2].time_s == pytest.approx(0.03)


def test_method_doc_strings():
    docs = {
        "start_warm": "Begin arc from current state without resetting odometry.",
        "has_reached_angle": "Check if target arc angle is reached (ignores velocity settling).",
        "set_suppress_hard_stop": "When true, complete() will not call hardStop().",
        "get_filtered_velocity": "Current filtered angular velocity (rad/s).",
    }
    for name, doc in docs.items():
        signature, *text = getattr(motion.ArcMotion, name).__doc__.strip().split("\n")
        assert signature.startswith(name + "(self: motion.ArcMotion")
        assert "\n".join(text).strip() == doc
    assert motion.ArcMotion.get_telemetry.__doc__.strip() == (
        "get_telemetry(self: motion.ArcMotion) -> list[motion.ArcMotionTelemetry]")
    assert [name for name in vars(motion.ArcMotion) if not name.startswith("_")] == [
        "start", "start_warm", "update", "is_finished", "has_reached_angle", "set_suppress_hard_stop",
        "get_filtered_velocity", "get_telemetry"]


def test_constructor_takes_keywords_and_copies_the_config(robot, tuning, arc_config):
    config = arc_config(0.0)
    m = motion.ArcMotion(config=config, pid_config=tuning, odometry=robot.odometry, drive=robot.drive)
    config.arc_angle_rad = 1.0
    m.update(0.01)
    assert m.is_finished()
    assert m.get_telemetry() == []
    with pytest.raises(TypeError):
        motion.ArcMotion(robot.drive, robot.odometry, None, arc_config(1.0))


def test_keeps_drive_odometry_and_tuning_alive(make_robot):
    robot = make_robot()
    tuning = motion.UnifiedMotionPidConfig()
    m = motion.ArcMotion(robot.drive, robot.odometry, tuning, motion.ArcMotionConfig())
    alive = [weakref.ref(obj) for obj in (robot.drive, robot.base, tuning)]
    del robot, tuning
    gc.collect()
    assert all(ref() is not None for ref in alive)
    m.update(0.01)
    assert m.is_finished()
    del m
    gc.collect()
    assert all(ref() is None for ref in alive)


def test_default_tuning_refuses_a_profiled_arc(robot, arc_config):
    m = motion.ArcMotion(robot.drive, robot.odometry, motion.UnifiedMotionPidConfig(), arc_config(1.0))
    with pytest.raises(ValueError, match="^TrapezoidalProfile: max_velocity must be positive$"):
        m.update(0.02)
    assert m.get_telemetry() == []


def test_default_config_finishes_on_the_first_update(robot):
    m = motion.ArcMotion(robot.drive, robot.odometry, motion.UnifiedMotionPidConfig(), motion.ArcMotionConfig())
    assert m.has_reached_angle() is False  # not started
    m.update(0.02)
    assert m.is_finished() is True
    assert m.has_reached_angle() is True
    assert m.get_telemetry() == []


@pytest.mark.parametrize("field", ["arc_angle_rad", "radius_m"])
@pytest.mark.parametrize("value", [math.nan, math.inf, -math.inf])
def test_non_finite_targets_are_refused_at_start(robot, tuning, field, value, arc_config):
    config = arc_config(1.0)
    setattr(config, field, value)
    m = motion.ArcMotion(robot.drive, robot.odometry, tuning, config)
    for start in (m.start, lambda: m.update(0.01), lambda: m.start_warm(0.0, 0.1)):
        with pytest.raises(ValueError, match=f"^ArcMotion: {field} must be finite"):
            start()
    assert m.get_telemetry() == []
    assert (robot.base.x_m, robot.base.heading_rad) == (0.0, 0.0)


@pytest.mark.parametrize("dt", [0.0, -0.01, math.nan, math.inf])
def test_unusable_dt_is_skipped_silently(scripted_robot, tuning, dt, arc_config):
    m = motion.ArcMotion(scripted_robot.drive, scripted_robot.odometry, tuning, arc_config(1.0))
    m.update(0.01)
    assert m.update(dt) is None
    assert len(scripted_robot.kinematics.commands) == 1
    assert len(m.get_telemetry()) == 1


def test_start_warm_by_keywords_is_the_positional_call(tuning, make_robot, arc_config):
    by_keywords, positional = make_robot(), make_robot()
    warm = motion.ArcMotion(by_keywords.drive, by_keywords.odometry, tuning, arc_config(1.0))
    also_warm = motion.ArcMotion(positional.drive, positional.odometry, tuning, arc_config(1.0))
    assert warm.start_warm(heading_offset_rad=0.3, initial_angular_velocity=0.5) is None
    also_warm.start_warm(0.0, 0.5)  # the offset has no effect
    assert warm.get_filtered_velocity() == also_warm.get_filtered_velocity() == 0.5
    for _ in range(20):
        warm.update(0.01)
        also_warm.update(0.01)
    assert [r.cmd_wz_radps for r in warm.get_telemetry()] == [r.cmd_wz_radps for r in also_warm.get_telemetry()]
    assert warm.get_telemetry()[0].setpoint_velocity_radps == pytest.approx(0.52, abs=1e-12)


def test_suppressed_hard_stop_still_commands_zero(scripted_robot):
    m = motion.ArcMotion(scripted_robot.drive, scripted_robot.odometry, motion.UnifiedMotionPidConfig(),
                         motion.ArcMotionConfig())
    assert m.set_suppress_hard_stop(True) is None
    m.update(0.01)
    assert m.is_finished()
    assert scripted_robot.kinematics.hard_stops == 0
    assert scripted_robot.kinematics.commands == [(0.0, 0.0, 0.0)]


def test_reads_the_angle_tolerance_live_but_copies_the_limits(scripted_robot, tuning, arc_config):
    m = motion.ArcMotion(scripted_robot.drive, scripted_robot.odometry, tuning, arc_config(1.0))
    m.start()
    scripted_robot.odometry.heading_rad = 0.75  # stuck 0.25 rad short
    tuning.angular = motion.AxisConstraints()  # copied at construction: no effect now
    for _ in range(60):
        m.update(0.01)
    assert not m.is_finished() and not m.has_reached_angle()
    tuning.angle_tolerance_rad = 0.25
    assert m.has_reached_angle()
    m.update(0.01)
    assert m.is_finished()
    assert len(m.get_telemetry()) == 60


@pytest.mark.parametrize("arc_deg, lateral", [(90.0, False), (-60.0, True), (270.0, False)])
def test_drives_its_arc_on_the_simulated_base(robot, tuning, arc_deg, lateral, arc_config, run_to_completion):
    r = 0.5
    theta = math.radians(arc_deg)
    m = motion.ArcMotion(robot.drive, robot.odometry, tuning, arc_config(theta, r, lateral))
    cycles = run_to_completion(m)
    assert abs(robot.base.heading_rad - theta) <= tuning.angle_tolerance_rad
    assert m.has_reached_angle()
    # On the circle through the start: forward, its centre lies to the side
    # the robot turns to; sideways, behind the robot.
    turned = robot.base.heading_rad
    sign = math.copysign(1.0, theta)
    if lateral:
        expected = (r * (math.cos(turned) - 1.0), r * math.sin(turned))
    else:
        expected = (sign * r * math.sin(turned), sign * r * (1.0 - math.cos(turned)))
    assert (robot.base.x_m, robot.base.y_m) == pytest.approx(expected, abs=0.02)
    records = m.get_telemetry()
    assert len(records) == cycles - 1
    assert records[-1].arc_target_m == pytest.approx(abs(theta) * r)
    assert records[-1].heading_rad == pytest.approx(theta, abs=0.05)
