"""The stand-in platform modules from Python: records, subclassable interfaces, Drive."""

import gc
import math
import weakref

import foundation
import drive
import odometry
import pytest
import simbase

import motion


class RecordingOdometry(odometry.IOdometry):
    """A robot that creeps forward 1 mm per update; records every call in `log`."""

    def __init__(self, log):
        super().__init__()
        self.log = log
        self.x_m = 0.0

    def update(self, dt):
        self.log.append("odometry.update")
        self.x_m += 0.001

    def get_pose(self):
        self.log.append("odometry.get_pose")
        return odometry.OdometryPose(x_m=self.x_m)

    def get_heading(self):
        self.log.append("odometry.get_heading")
        return 0.0

    def get_absolute_heading(self):
        self.log.append("odometry.get_absolute_heading")
        return 0.0


class RecordingKinematics(drive.IKinematics):
    """Reports a fixed measured velocity and keeps every command it is given."""

    def __init__(self, log, measured=drive.ChassisVelocity(0.3, -0.1, 0.0)):
        super().__init__()
        self.log = log
        self.measured = measured
        self.commands = []

    def apply_command(self, command, dt):
        self.log.append("kinematics.apply_command")
        self.commands.append(command)
        return drive.DriveResult([command.vx_mps, command.vy_mps], False)

    def estimate_velocity(self):
        self.log.append("kinematics.estimate_velocity")
        return self.measured

    def hard_stop(self):
        self.log.append("kinematics.hard_stop")


class RecordingImu(drive.Imu):
    def __init__(self, log, rates=(0.5, 0.25, 0.125)):
        super().__init__()
        self.log = log
        self.rates = rates

    def read_gyro(self):
        self.log.append("imu.read_gyro")
        return self.rates


def tuning():
    return motion.UnifiedMotionPidConfig(linear=motion.AxisConstraints(0.5, 1.0))


def forward_config(distance_m):
    config = motion.LinearMotionConfig()
    config.distance_m = distance_m
    return config


def test_pid_config_keywords_and_defaults():
    gains = foundation.PidConfig()
    assert [gains.kp, gains.ki, gains.kd, gains.integral_limit, gains.integral_deadband, gains.derivative_alpha,
            gains.output_min, gains.output_max] == [0.0, 0.0, 0.0, math.inf, 0.0, 1.0, -math.inf, math.inf]
    gains = foundation.PidConfig(1.0, 2.0, 3.0, 4.0, 5.0, 0.5, -6.0, output_max=7.0)
    assert [gains.kp, gains.ki, gains.kd, gains.integral_limit, gains.integral_deadband, gains.derivative_alpha,
            gains.output_min, gains.output_max] == [1.0, 2.0, 3.0, 4.0, 5.0, 0.5, -6.0, 7.0]
    gains.kd = 0.25
    assert repr(gains).startswith("PidConfig(kp=1.0, ki=2.0, kd=0.25, ")


def test_velocity_pid_defaults_pass_the_setpoint_through():
    pid = drive.VelocityPid()
    assert [pid.kp, pid.ki, pid.kd, pid.kS, pid.kV, pid.kA, pid.derivative_alpha, pid.anti_windup_gain] == \
        [0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0]
    assert drive.VelocityPid(kS=0.1, kV=0.9).kS == 0.1


def test_python_subclasses_drive_a_motion_in_call_order():
    log = []
    kinematics = RecordingKinematics(log)
    imu = RecordingImu(log)
    imu.yaw_axis = 1
    imu.yaw_scale = -2.0
    robot_drive = drive.Drive(kinematics, imu)
    linear = motion.LinearMotion(robot_drive, RecordingOdometry(log), tuning(), forward_config(1.0))

    linear.update(0.01)
    assert log == ["odometry.get_pose",  # start pose, by the lazy start
                   "odometry.update", "odometry.get_pose", "odometry.get_heading",
                   "imu.read_gyro", "kinematics.estimate_velocity", "kinematics.apply_command"]
    # yaw_axis 1 picks the x rate, yaw_scale scales it.
    assert robot_drive.measured_wz_radps == -1.0

    # The default velocity loops hand the motion's command on unchanged,
    # whatever the measured velocity.
    linear.update(0.01)
    records = linear.get_telemetry()
    assert [(c.vx_mps, c.vy_mps, c.wz_radps) for c in kinematics.commands] == \
        [(r.cmd_vx_mps, r.cmd_vy_mps, r.cmd_wz_radps) for r in records]
    assert records[0].cmd_vx_mps != records[1].cmd_vx_mps
    target = robot_drive.target_velocity
    assert (target.vx_mps, target.vy_mps) == (records[1].cmd_vx_mps, 0.0)


def test_drive_attributes_are_read_only():
    log = []
    robot_drive = drive.Drive(RecordingKinematics(log), RecordingImu(log))
    with pytest.raises(AttributeError):
        robot_drive.target_velocity = drive.ChassisVelocity(1.0)
    with pytest.raises(AttributeError):
        robot_drive.measured_wz_radps = 1.0
    robot_drive.target_velocity.vx_mps = 1.0
    assert robot_drive.target_velocity.vx_mps == 0.0


def test_drive_keeps_python_kinematics_and_imu_alive_with_their_state():
    log = []
    robot_drive = drive.Drive(RecordingKinematics(log), RecordingImu(log, rates=[0.0, 0.0, 0.75]))
    gc.collect()
    linear = motion.LinearMotion(robot_drive, RecordingOdometry(log), tuning(), forward_config(1.0))
    linear.update(0.01)
    assert "kinematics.apply_command" in log
    assert robot_drive.measured_wz_radps == 0.75

    probe = RecordingKinematics(log)
    held = drive.Drive(probe, RecordingImu(log))
    probe_ref = weakref.ref(probe)
    del probe
    gc.collect()
    assert probe_ref() is not None
    del held
    gc.collect()
    assert probe_ref() is None


def test_missing_override_and_python_errors_reach_the_caller():
    class Broken(RecordingKinematics):
        def apply_command(self, command, dt):
            raise ValueError("wheel fault")

    log = []
    linear = motion.LinearMotion(drive.Drive(Broken(log), RecordingImu(log)), RecordingOdometry(log), tuning(),
                                 forward_config(1.0))
    with pytest.raises(ValueError, match="^wheel fault$"):
        linear.update(0.01)

    class Incomplete(odometry.IOdometry):
        pass

    linear = motion.LinearMotion(drive.Drive(RecordingKinematics(log), RecordingImu(log)), Incomplete(), tuning(),
                                 forward_config(1.0))
    with pytest.raises(RuntimeError, match="pure virtual"):
        linear.update(0.01)


def test_simulated_base_faces_are_platform_objects():
    base = simbase.SimulatedBase()
    assert isinstance(base.kinematics, drive.IKinematics)
    assert isinstance(base.imu, drive.Imu)
    assert isinstance(base.odometry, odometry.IOdometry)

    # A face keeps its base alive.
    odo = simbase.SimulatedBase().odometry
    gc.collect()
    odo.update(0.01)
    assert odo.get_pose().x_m == 0.0

    base.kinematics.apply_command(drive.ChassisVelocity(wz_radps=1.0), 0.01)
    assert base.heading_rad > 0.0
    assert base.imu.read_gyro()[2] == pytest.approx(base.body_velocity.wz_radps)


@pytest.mark.parametrize("setting", [{"wheel_lever_arm_m": 0.0}, {"max_wheel_speed_mps": -1.0},
                                     {"lag_time_constant_s": -0.1}])
def test_simulated_base_refuses_impossible_settings(setting):
    with pytest.raises(ValueError, match="^SimulatedBase: "):
        simbase.SimulatedBase(**setting)


def spline_to(x_m, y_m):
    config = motion.SplineMotionConfig()
    config.waypoints_m = [(x_m, y_m)]
    return config


def robot_whose(method, result, log):
    """A scripted robot on which `method` of one interface returns `result`;
    with it, a SplineMotion, which calls all six value-returning methods."""
    owners = {"get_pose": RecordingOdometry, "get_heading": RecordingOdometry,
              "get_absolute_heading": RecordingOdometry, "apply_command": RecordingKinematics,
              "estimate_velocity": RecordingKinematics, "read_gyro": RecordingImu}
    parts = {cls: cls for cls in (RecordingOdometry, RecordingKinematics, RecordingImu)}
    owner = owners[method]
    parts[owner] = type(owner.__name__, (owner,), {method: lambda self, *args: result})
    robot_drive = drive.Drive(parts[RecordingKinematics](log), parts[RecordingImu](log))
    return motion.SplineMotion(robot_drive, parts[RecordingOdometry](log), tuning(), spline_to(1.0, 0.0))


def first_call_reaching(path, call):
    """The motion's call ("start" or "update") that first reaches the method;
    the start before an update must succeed, so the update is what fails."""
    if call == "start":
        return path.start
    path.start()
    return lambda: path.update(0.01)


class Angle:
    def __init__(self, value):
        self.value = value

    def __float__(self):
        return self.value


# The motion call that first reaches each method, and what the method must return.
VALUE_RETURNING_METHODS = {
    "get_pose": ("start", "IOdometry.get_pose must return odometry.OdometryPose"),
    "get_absolute_heading": ("start", "IOdometry.get_absolute_heading must return float"),
    "get_heading": ("update", "IOdometry.get_heading must return float"),
    "read_gyro": ("update", "Imu.read_gyro must return a sequence of three floats (x, y, z)"),
    "estimate_velocity": ("update", "IKinematics.estimate_velocity must return drive.ChassisVelocity"),
    "apply_command": ("update", "IKinematics.apply_command must return drive.DriveResult"),
}

# Results that none of the six methods can return, with the type that the error names ...
UNUSABLE_RESULTS = [(None, "NoneType"), ("0.5", "str"), ((0.0, 0.0), "tuple"), (object(), "object")]
# ... and near misses of one method.
NEAR_MISSES = [
    ("get_pose", (1.0, 2.0, 0.0, 0.0), "tuple"),
    ("get_pose", drive.ChassisVelocity(), "drive.ChassisVelocity"),
    ("get_absolute_heading", odometry.OdometryPose(), "odometry.OdometryPose"),
    ("get_heading", [0.0], "list"),
    ("read_gyro", 0.5, "float"),
    ("read_gyro", [0.0, 0.0, 0.0, 0.0], "list"),
    ("read_gyro", (0.0, 0.0, "z"), "tuple"),
    ("estimate_velocity", (0.0, 0.0, 0.0), "tuple"),
    ("apply_command", [0.0, 0.0, 0.0, 0.0], "list"),
    ("apply_command", drive.ChassisVelocity(), "drive.ChassisVelocity"),
]


@pytest.mark.parametrize("method, result, type_name", [
    (method, result, type_name) for method in VALUE_RETURNING_METHODS for result, type_name in UNUSABLE_RESULTS
] + NEAR_MISSES)
def test_an_unusable_override_result_names_the_method_and_its_type(method, result, type_name):
    call, must_return = VALUE_RETURNING_METHODS[method]
    call_reaching_it = first_call_reaching(robot_whose(method, result, []), call)
    with pytest.raises(TypeError) as raised:
        call_reaching_it()
    assert str(raised.value) == f"{must_return} (got {type_name})"


def test_a_refused_start_pose_leaves_the_motion_not_started():
    log = []
    path = robot_whose("get_pose", None, log)
    for attempt in (path.start, lambda: path.update(0.01)):
        with pytest.raises(TypeError, match="^IOdometry.get_pose must return odometry.OdometryPose"):
            attempt()
    assert not path.is_finished()
    assert path.get_telemetry() == []
    assert "kinematics.apply_command" not in log


def test_results_that_convert_keep_converting():
    class Odometry(RecordingOdometry):
        def get_heading(self):
            return 1  # an int for a float

        def get_absolute_heading(self):
            return Angle(0.25)  # anything with __float__

    class Gyro(RecordingImu):
        def read_gyro(self):
            return [0, 0, 2]  # a list of ints

    log = []
    robot_drive = drive.Drive(RecordingKinematics(log), Gyro(log))
    path = motion.SplineMotion(robot_drive, Odometry(log), tuning(), spline_to(1.0, 0.0))
    path.update(0.01)
    record = path.get_telemetry()[-1]
    assert (record.heading_rad, record.target_heading_rad) == (1.0, 0.25)
    assert robot_drive.measured_wz_radps == 2.0
