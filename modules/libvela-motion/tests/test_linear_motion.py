"""LinearMotion's Python face: its enum and records, construction, methods and runs on the simulated base."""

import gc
import math
import pathlib
import subprocess
import sys
import weakref

import foundation  # noqa: F401  registers PidConfig, which `motion` needs at import
import pytest

import motion
from motion import LinearAxis

REPO = pathlib.Path(__file__).resolve().parents[3]
TELEMETRY_FIELDS = ["time_s", "dt", "target_m", "position_m", "predicted_m", "cross_track_m", "distance_error_m",
                    "actual_error_m", "yaw_error_rad", "filtered_velocity_mps", "cmd_vx_mps", "cmd_vy_mps",
                    "cmd_wz_radps", "pid_primary_raw", "pid_cross_raw", "pid_heading_raw", "setpoint_position_m",
                    "setpoint_velocity_mps", "heading_rad", "speed_scale", "heading_scale", "saturated"]


def test_linear_axis_is_scoped():
    assert [member.name for member in LinearAxis.__members__.values()] == ["Forward", "Lateral"]
    assert (LinearAxis.Lateral == 1) is False
    assert int(LinearAxis.Lateral) == 1 and LinearAxis.Lateral.value == 1
    assert LinearAxis(1) == LinearAxis.Lateral
    assert LinearAxis.Forward != LinearAxis.Lateral
    with pytest.raises(TypeError):
        LinearAxis.Forward + 1
    with pytest.raises(TypeError):
        LinearAxis.Forward < LinearAxis.Lateral


def test_linear_axis_has_no_doc_string():
    assert LinearAxis.__doc__ is None
    assert LinearAxis.Lateral.__doc__ is None


def test_config_defaults_and_constructor():
    config = motion.LinearMotionConfig()
    assert [config.axis, config.distance_m, config.speed_scale, config.target_heading_rad,
            config.has_distance_target] == [LinearAxis.Forward, 0.0, 1.0, 0.0, True]
    assert motion.LinearMotionConfig.has_distance_target.__doc__ == (
        "True when distance_m is a real positional goal. Set False when the motion is terminated by an external "
        "until-condition (required for SpeedMode, where BEMF-based distance is unavailable).")
    with pytest.raises(TypeError):
        motion.LinearMotionConfig(0.5)


def test_config_axis_takes_members_only_and_reads_as_a_view():
    config = motion.LinearMotionConfig()
    axis = config.axis
    with pytest.raises(TypeError):
        config.axis = 1
    config.axis = LinearAxis.Lateral
    assert axis == LinearAxis.Lateral
    config.speed_scale = 5.0
    assert config.speed_scale == 5.0  # the motion clamps, not the record


def test_telemetry_attributes_are_read_only(robot, tuning, linear_config):
    m = motion.LinearMotion(robot.drive, robot.odometry, tuning, linear_config(1.0))
    m.update(0.01)
    (record,) = m.get_telemetry()
    assert [name for name in vars(motion.LinearMotionTelemetry) if not name.startswith("_")] == TELEMETRY_FIELDS
    assert type(record.saturated) is bool
    for name in ("time_s", "saturated"):
        with pytest.raises(AttributeError):
            setattr(record, name, 0)


@pytest.mark.parametrize("position", range(4))
@pytest.mark.parametrize("wrong", [None, "wrong type"])
def test_constructor_refuses_none_and_wrong_types(robot, tuning, position, wrong):
    args = [robot.drive, robot.odometry, tuning, motion.LinearMotionConfig()]
    # The wrong type is another argument's: right kind of object, wrong place.
    args[position] = args[(position + 1) % 4] if wrong == "wrong type" else None
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        motion.LinearMotion(*args)


def test_constructor_takes_keywords_and_copies_the_config(robot, tuning, linear_config):
    config = linear_config(0.0)
    m = motion.LinearMotion(config=config, pid_config=tuning, odometry=robot.odometry, drive=robot.drive)
    config.distance_m = 1.0
    m.update(0.01)
    assert m.is_finished()


def test_keeps_drive_odometry_and_tuning_alive(make_robot, still_odometry):
    robot = make_robot()
    still = still_odometry()
    tuning = motion.UnifiedMotionPidConfig()
    m = motion.LinearMotion(robot.drive, still, tuning, motion.LinearMotionConfig())
    alive = [weakref.ref(obj) for obj in (robot.drive, still, tuning)]
    del robot, still, tuning
    gc.collect()
    assert all(ref() is not None for ref in alive)
    m.update(0.01)
    assert m.is_finished()
    del m
    gc.collect()
    assert all(ref() is None for ref in alive)


def test_reads_tolerance_from_the_callers_tuning_record_but_copies_its_limits(robot, tuning, linear_config,
                                                                             run_to_completion, still_odometry):
    stuck = still_odometry()
    m = motion.LinearMotion(robot.drive, stuck, tuning, linear_config(1.0))
    m.start()
    stuck.x_m = 0.75  # the robot got 0.75 m of its 1 m and sticks there
    m.update(0.01)
    assert not m.has_reached_distance()

    # Limits were copied when the motion was built: zeroing them now changes nothing.
    tuning.linear = motion.AxisConstraints()
    m.update(0.01)
    assert not m.is_finished()

    # The tolerance is read each cycle through the record the motion refers to.
    tuning.distance_tolerance_m = 0.25
    assert m.has_reached_distance()
    # It finishes once the filtered velocity has settled after the jump.
    run_to_completion(m, max_cycles=100)


def test_default_tuning_refuses_a_profiled_run(robot, linear_config):
    m = motion.LinearMotion(robot.drive, robot.odometry, motion.UnifiedMotionPidConfig(), linear_config(1.0))
    with pytest.raises(ValueError, match="^TrapezoidalProfile: max_velocity must be positive$"):
        m.update(0.02)
    assert m.get_telemetry() == []


@pytest.mark.parametrize("field", ["distance_m", "target_heading_rad"])
@pytest.mark.parametrize("value", [math.nan, math.inf, -math.inf])
def test_non_finite_targets_are_refused_at_start(robot, tuning, linear_config, field, value):
    config = linear_config(1.0)
    setattr(config, field, value)
    m = motion.LinearMotion(robot.drive, robot.odometry, tuning, config)
    for start in (m.start, lambda: m.update(0.01), lambda: m.start_warm(0.0, 0.1)):
        with pytest.raises(ValueError, match=f"^LinearMotion: {field} must be finite"):
            start()
    assert m.get_telemetry() == []
    assert robot.base.x_m == 0.0


@pytest.mark.parametrize("dt", [math.inf, math.nan, 0.0])
def test_unusable_dt_leaves_the_robot_as_it_was(robot, tuning, linear_config, dt, run_to_completion):
    m = motion.LinearMotion(robot.drive, robot.odometry, tuning, linear_config(1.0))
    for _ in range(20):
        m.update(0.01)
    x_m = robot.base.x_m
    m.update(dt)
    assert robot.base.x_m == x_m
    assert len(m.get_telemetry()) == 20
    run_to_completion(m)
    assert abs(m.get_telemetry()[-1].position_m - 1.0) < 0.02


def test_default_config_finishes_on_the_first_update(robot):
    m = motion.LinearMotion(robot.drive, robot.odometry, motion.UnifiedMotionPidConfig(), motion.LinearMotionConfig())
    m.update(0.02)
    assert m.is_finished() is True
    assert m.has_reached_distance() is True
    assert m.get_telemetry() == []


def test_first_cycle_record(robot, linear_config):
    # A stationary robot, linear limits {1.0, 1.0, 0.0}, dt 0.02: the profile
    # moves to (0.0002, 0.02) and the distance PID adds kp * 0.0002.
    tuning = motion.UnifiedMotionPidConfig(linear=motion.AxisConstraints(1.0, 1.0, 0.0))
    m = motion.LinearMotion(robot.drive, robot.odometry, tuning, linear_config(1.0))
    m.update(0.02)
    (record,) = m.get_telemetry()
    assert record.predicted_m == pytest.approx(0.0002, abs=1e-15)
    assert record.setpoint_velocity_mps == pytest.approx(0.02, abs=1e-15)
    assert record.pid_primary_raw == pytest.approx(0.0204, abs=1e-15)
    assert (record.cmd_vx_mps, record.cmd_vy_mps, record.cmd_wz_radps) == pytest.approx((0.0204, 0.0, 0.0), abs=1e-15)
    assert (record.time_s, record.dt, record.target_m) == (0.02, 0.02, 1.0)


def test_omega_override_replaces_the_heading_command(robot, tuning, linear_config):
    m = motion.LinearMotion(robot.drive, robot.odometry, tuning, linear_config(1.0))
    m.update(0.01)
    m.set_omega_override(0.2)
    for _ in range(3):
        m.update(0.01)
    m.clear_omega_override()
    m.update(0.01)
    records = m.get_telemetry()
    assert [(r.cmd_wz_radps, r.pid_heading_raw) for r in records[1:4]] == [(0.2, 0.2)] * 3
    # Heading held at 0 while the override turned the base, so the PID pulls it back.
    assert records[4].pid_heading_raw < 0.0
    assert records[4].yaw_error_rad < 0.0


def test_start_warm_by_keywords(robot, tuning, linear_config):
    m = motion.LinearMotion(robot.drive, robot.odometry, tuning, linear_config(1.0))
    assert m.start_warm(position_offset_m=0.0, initial_velocity_mps=0.3) is None
    assert m.get_filtered_velocity() == 0.3
    assert m.is_finished() is False


def test_int_is_accepted_for_a_float_argument(robot, tuning, linear_config):
    m = motion.LinearMotion(robot.drive, robot.odometry, tuning, linear_config(1.0))
    m.update(1)
    assert m.get_telemetry()[0].dt == 1.0


def test_method_doc_strings():
    docs = {
        "start_warm": "Begin motion from current state without resetting odometry.",
        "has_reached_distance": "Check if target distance is reached (ignores velocity settling).",
        "set_suppress_hard_stop": "When true, complete() will not call hardStop().",
        "get_filtered_velocity": "Current filtered velocity along the primary axis (m/s).",
        "set_omega_override": "Override heading PID with external omega. Set each cycle before update().",
        "clear_omega_override": "Restore internal heading PID control.",
    }
    for name, doc in docs.items():
        signature, *text = getattr(motion.LinearMotion, name).__doc__.strip().split("\n")
        assert signature.startswith(name + "(self: motion.LinearMotion")
        assert "\n".join(text).strip() == doc


def test_telemetry_lists_are_snapshots(robot, tuning, linear_config):
    m = motion.LinearMotion(robot.drive, robot.odometry, tuning, linear_config(1.0, has_distance_target=False))
    for _ in range(3):
        m.update(0.01)
    early = m.get_telemetry()
    early_positions = [r.position_m for r in early]
    assert [r.time_s for r in early] == pytest.approx([0.01, 0.02, 0.03])
    for _ in range(2998):
        m.update(0.01)
    assert [r.position_m for r in early] == early_positions
    late = m.get_telemetry()
    # The 3001st record trims the list to the newest 1500 before it is added.
    assert len(late) == 1501
    assert late[0].time_s == pytest.approx(15.01)
    assert late is not m.get_telemetry()
    del m
    gc.collect()
    assert early[2].time_s == pytest.approx(0.03)


def test_update_through_the_base_class_runs_the_override(robot, tuning, linear_config):
    m = motion.LinearMotion(robot.drive, robot.odometry, tuning, linear_config(1.0))
    motion.Motion.update(m, 0.01)
    motion.Motion.start(m)
    assert len(m.get_telemetry()) == 1
    assert motion.Motion.is_finished(m) is False


@pytest.mark.parametrize("axis, distance_m", [(LinearAxis.Forward, 1.0), (LinearAxis.Lateral, -0.5)])
def test_runs_to_its_target_on_the_simulated_base(robot, tuning, axis, distance_m, linear_config, run_to_completion):
    m = motion.LinearMotion(robot.drive, robot.odometry, tuning, linear_config(distance_m, axis))
    cycles = run_to_completion(m)
    along, across = (robot.base.x_m, robot.base.y_m) if axis == LinearAxis.Forward else (robot.base.y_m,
                                                                                         robot.base.x_m)
    assert abs(along - distance_m) <= tuning.distance_tolerance_m
    assert abs(across) < 1e-6
    assert abs(robot.base.heading_rad) < 1e-6
    # Profile time at 0.5 m/s and 1 m/s², plus a little to settle.
    assert cycles * 0.01 < abs(distance_m) / 0.5 + 0.5 + 0.3
    assert m.has_reached_distance()


def test_demo_runs_to_completion():
    result = subprocess.run([sys.executable, str(REPO / "examples" / "demo.py")], capture_output=True, text=True,
                            timeout=120)
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert any(line.split()[0] == "forward" for line in lines if line.strip())
    assert any(line.split()[0] == "right" for line in lines if line.strip())
    assert any(line.split()[0] == "diagonal" for line in lines if line.strip())
    assert any(line.split()[0] == "spline" for line in lines if line.strip())
