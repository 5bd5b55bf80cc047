"""DirectionalLineFollowMotion's Python face: its enum and records, construction, methods and runs on the simulated
base."""

import gc
import importlib.util
import math
import pathlib
import weakref

import foundation  # noqa: F401  registers PidConfig, which `motion` needs at import
import odometry
import pytest

import motion
from motion import LineFollowCorrectionMode as Mode

REPO = pathlib.Path(__file__).resolve().parents[3]
CONFIG_DEFAULTS = {"heading_speed": 0.0, "strafe_speed": 0.0, "distance_m": 0.0, "has_distance_target": False,
                   "kp": 0.4, "ki": 0.0, "kd": 0.1, "correction_mode": Mode.Angular, "heading_hold": True,
                   "correction_sign": 1.0}
TELEMETRY_FIELDS = ["time_s", "dt", "error", "correction", "heading_error_rad", "heading_speed_mps",
                    "strafe_speed_mps", "cmd_vx_mps", "cmd_vy_mps", "cmd_wz_radps", "straight_distance_m", "finished"]


def make_config(mode=Mode.Angular, distance_m=None, **fields):
    config = motion.DirectionalLineFollowMotionConfig()
    config.correction_mode = mode
    if distance_m is not None:
        config.distance_m = distance_m
        config.has_distance_target = True
    for name, value in fields.items():
        setattr(config, name, value)
    return config


def make_follower(robot, tuning, config):
    return motion.DirectionalLineFollowMotion(robot.drive, robot.odometry, tuning, config)


class ScriptedOdometry(odometry.IOdometry):
    """Reports whatever pose and heading the test sets, as a glitching sensor might."""

    def __init__(self):
        super().__init__()
        self.x_m = 0.0
        self.heading_rad = 0.0

    def update(self, dt):
        pass

    def get_pose(self):
        return odometry.OdometryPose(x_m=self.x_m, heading_rad=self.heading_rad)

    def get_heading(self):
        return self.heading_rad

    def get_absolute_heading(self):
        return self.heading_rad


def test_correction_mode_is_a_scoped_enum_without_doc_strings():
    assert [member.name for member in Mode.__members__.values()] == ["Angular", "Lateral", "Forward"]
    assert (Mode.Forward == 2) is False
    assert int(Mode.Forward) == 2 and Mode.Forward.value == 2
    assert Mode(1) == Mode.Lateral
    with pytest.raises(TypeError):
        Mode.Forward + 1
    with pytest.raises(TypeError):
        Mode.Angular < Mode.Forward
    assert Mode.__doc__ is None
    assert Mode.Lateral.__doc__ is None


def test_config_defaults_and_constructor():
    config = motion.DirectionalLineFollowMotionConfig()
    assert {name: getattr(config, name) for name in CONFIG_DEFAULTS} == CONFIG_DEFAULTS
    assert [name for name in vars(motion.DirectionalLineFollowMotionConfig)
            if not name.startswith("_")] == list(CONFIG_DEFAULTS)
    assert type(config.has_distance_target) is bool
    assert not motion.DirectionalLineFollowMotionConfig.has_distance_target.__doc__
    assert motion.DirectionalLineFollowMotionConfig.__doc__ is None
    with pytest.raises(TypeError):
        motion.DirectionalLineFollowMotionConfig(0.5)


def test_correction_mode_takes_members_only_and_reads_as_a_view():
    config = motion.DirectionalLineFollowMotionConfig()
    mode = config.correction_mode
    config.correction_mode = Mode.Lateral
    assert config.correction_mode == Mode.Lateral
    assert mode == Mode.Lateral  # refers to the field
    with pytest.raises(TypeError):
        config.correction_mode = 2
    assert config.correction_mode == Mode.Lateral
    assert "-> motion.LineFollowCorrectionMode" in motion.DirectionalLineFollowMotionConfig.correction_mode.fget.__doc__


def test_a_mode_outside_the_enum_is_stored_and_steers_like_angular(robot, tuning):
    config = make_config(Mode(5), heading_speed=0.5, kd=0.0)
    assert int(config.correction_mode) == 5
    m = make_follower(robot, tuning, config)
    m.start()
    m.set_sensor_error(0.5)
    m.update(0.01)
    (record,) = m.get_telemetry()
    assert (record.cmd_vx_mps, record.cmd_vy_mps, record.cmd_wz_radps) == pytest.approx((0.25, 0.0, 0.2), abs=1e-15)
    assert record.heading_error_rad == 0.0


def test_telemetry_has_no_constructor_and_is_read_only(robot, tuning):
    with pytest.raises(TypeError, match=r"^motion\.DirectionalLineFollowMotionTelemetry: No constructor defined!$"):
        motion.DirectionalLineFollowMotionTelemetry()
    m = make_follower(robot, tuning, make_config())
    m.update(0.01)
    (record,) = m.get_telemetry()
    assert [name for name in vars(motion.DirectionalLineFollowMotionTelemetry)
            if not name.startswith("_")] == TELEMETRY_FIELDS
    assert type(record.finished) is bool
    for name in ("error", "finished"):
        with pytest.raises(AttributeError):
            setattr(record, name, 0)
    assert motion.DirectionalLineFollowMotion.get_telemetry.__doc__.strip().endswith(
        "-> list[motion.DirectionalLineFollowMotionTelemetry]")


@pytest.mark.parametrize("position", range(4))
@pytest.mark.parametrize("wrong", [None, "wrong type"])
def test_constructor_refuses_none_and_wrong_types(robot, tuning, position, wrong):
    args = [robot.drive, robot.odometry, tuning, motion.DirectionalLineFollowMotionConfig()]
    args[position] = args[(position + 1) % 4] if wrong == "wrong type" else None
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        motion.DirectionalLineFollowMotion(*args)


def test_constructor_takes_keywords_and_copies_the_config(robot, tuning):
    config = make_config(distance_m=0.0)
    m = motion.DirectionalLineFollowMotion(config=config, pid_config=tuning, odometry=robot.odometry,
                                           drive=robot.drive)
    config.has_distance_target = False
    m.update(0.01)
    assert m.is_finished()
    assert issubclass(motion.DirectionalLineFollowMotion, motion.Motion)


def test_keeps_drive_odometry_and_tuning_alive(make_robot):
    robot = make_robot()
    scripted = ScriptedOdometry()
    tuning = motion.UnifiedMotionPidConfig()
    m = motion.DirectionalLineFollowMotion(robot.drive, scripted, tuning, make_config(distance_m=0.0))
    alive = [weakref.ref(obj) for obj in (robot.drive, scripted, tuning)]
    del robot, scripted, tuning
    gc.collect()
    assert all(ref() is not None for ref in alive)
    m.update(0.01)
    assert m.is_finished()
    del m
    gc.collect()
    assert all(ref() is None for ref in alive)


def test_sensor_error_before_start_is_discarded(robot, tuning):
    m = make_follower(robot, tuning, make_config())
    assert m.set_sensor_error(0.1) is None
    m.start()
    m.update(0.01)
    m.set_sensor_error(0.1)
    m.update(0.01)
    first, second = m.get_telemetry()
    assert (first.error, first.cmd_wz_radps) == (0.0, 0.0)
    assert second.error == 0.1
    assert second.cmd_wz_radps == pytest.approx(0.4 * 0.1 + 0.1 * 0.1 / 0.01, abs=1e-12)


def test_zero_distance_finishes_on_the_first_update_with_one_record(robot, tuning):
    m = make_follower(robot, tuning, make_config(distance_m=0.0, heading_speed=0.5))
    m.update(0.02)
    assert m.is_finished() is True
    (record,) = m.get_telemetry()
    assert record.finished is True
    assert (record.time_s, record.heading_speed_mps, record.cmd_vx_mps, record.correction) == (0.02, 0.25, 0.0, 0.0)
    m.update(0.02)
    assert len(m.get_telemetry()) == 1


def test_limits_and_heading_gains_count_as_they_are_at_start(robot):
    tuning = motion.UnifiedMotionPidConfig()  # no limits yet
    m = make_follower(robot, tuning, make_config(Mode.Forward, heading_speed=0.5))
    tuning.linear = motion.AxisConstraints(0.5, 1.0)
    m.start()
    tuning.linear = motion.AxisConstraints(4.0, 1.0)
    m.set_sensor_error(0.5)
    m.update(0.01)
    (record,) = m.get_telemetry()
    assert record.heading_speed_mps == 0.25
    assert record.cmd_vx_mps == pytest.approx(0.25 + 0.2 * 0.5, abs=1e-15)


def test_telemetry_lists_are_snapshots(robot, tuning):
    m = make_follower(robot, tuning, make_config())
    for _ in range(3):
        m.update(0.01)
    early = m.get_telemetry()
    m.update(0.01)
    assert [r.time_s for r in early] == pytest.approx([0.01, 0.02, 0.03])
    late = m.get_telemetry()
    assert len(late) == 4 and late is not m.get_telemetry()
    del m
    gc.collect()
    assert early[2].time_s == pytest.approx(0.03)


@pytest.mark.parametrize("value", [math.nan, math.inf, -math.inf])
def test_non_finite_distance_target_is_refused_at_start(robot, tuning, value):
    m = make_follower(robot, tuning, make_config(distance_m=value, heading_speed=0.5))
    for start in (m.start, lambda: m.update(0.01)):
        with pytest.raises(ValueError, match="^DirectionalLineFollowMotion: distance_m must be finite"):
            start()
    assert m.get_telemetry() == []
    assert robot.base.x_m == 0.0


@pytest.mark.parametrize("bad", [math.nan, math.inf, -math.inf])
@pytest.mark.parametrize("mode", [Mode.Angular, Mode.Lateral])
def test_non_finite_readings_leave_the_motion_usable(robot, tuning, bad, mode):
    scripted = ScriptedOdometry()
    m = motion.DirectionalLineFollowMotion(robot.drive, scripted, tuning, make_config(mode, distance_m=0.5))
    m.start()
    scripted.x_m, scripted.heading_rad = math.nan, bad
    m.set_sensor_error(bad)
    m.update(0.01)
    (glitch,) = m.get_telemetry()
    assert glitch.correction == 0.0 and glitch.cmd_wz_radps == 0.0
    assert math.isnan(glitch.straight_distance_m)
    assert not m.is_finished()

    scripted.x_m, scripted.heading_rad = 0.1, 0.0
    m.set_sensor_error(0.2)
    m.update(0.01)
    assert m.get_telemetry()[-1].correction == pytest.approx(0.4 * 0.2, abs=1e-15)
    scripted.x_m = 0.5
    m.update(0.01)
    assert m.is_finished()


class OdometryNotReady(ScriptedOdometry):
    """Fails its first pose read, as an odometry still coming up might."""

    def __init__(self):
        super().__init__()
        self.ready = False

    def get_pose(self):
        if not self.ready:
            self.ready = True
            raise RuntimeError("odometry not ready")
        return super().get_pose()


@pytest.mark.parametrize("mode, command", [(Mode.Angular, (0.0, 0.0, 0.2)), (Mode.Lateral, (0.0, 0.1, 0.0))])
def test_a_start_that_fails_on_the_pose_leaves_the_motion_not_started(robot, tuning, mode, command):
    m = motion.DirectionalLineFollowMotion(robot.drive, OdometryNotReady(), tuning, make_config(mode))
    with pytest.raises(RuntimeError, match="^odometry not ready$"):
        m.start()
    assert m.get_telemetry() == [] and not m.is_finished()
    # The next start runs in full, line PID and heading hold included.
    m.start()
    m.set_sensor_error(0.5)
    m.update(0.01)
    (record,) = m.get_telemetry()
    assert record.correction == pytest.approx(0.2, abs=1e-15)
    assert (record.cmd_vx_mps, record.cmd_vy_mps, record.cmd_wz_radps) == pytest.approx(command, abs=1e-15)


def run_line(robot, tuning, config, line_offset_m):
    """Follows a line along +x that lies line_offset_m to the left; the sensor reads the line's offset from the
    robot, positive when it is to the left. Returns the largest |offset| once 0.3 m are behind."""
    m = make_follower(robot, tuning, config)
    m.start()
    largest = 0.0
    while not m.is_finished():
        assert len(m.get_telemetry()) < 2000, "the motion did not finish"
        offset_m = robot.base.y_m - line_offset_m
        if robot.base.x_m >= 0.3:
            largest = max(largest, abs(offset_m))
        m.set_sensor_error(-offset_m)
        m.update(0.01)
    return m, largest


def test_strafes_onto_the_line_on_the_simulated_base(robot, tuning):
    config = make_config(Mode.Lateral, distance_m=1.0, heading_speed=0.4, kp=3.0, kd=0.2)
    m, largest = run_line(robot, tuning, config, 0.05)
    assert abs(robot.base.y_m - 0.05) < 0.01
    assert largest < 0.02
    assert abs(robot.base.heading_rad) < 1e-6  # the hold had nothing to correct
    last = m.get_telemetry()[-1]
    assert last.finished and 1.0 <= last.straight_distance_m < 1.01


def test_demo_row_ends_on_the_line():
    found = importlib.util.spec_from_file_location("demo", REPO / "examples" / "demo.py")
    demo = importlib.util.module_from_spec(found)
    found.loader.exec_module(demo)
    row = demo.follow_line(demo.Robot(), demo.make_tuning())
    assert row.within, row
    assert row.name == "line"
