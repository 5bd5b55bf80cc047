"""AxisConstraints and UnifiedMotionPidConfig: constructors, defaults, views, conversion."""

import gc

import foundation
import pytest

import motion

PID_FIELDS = ["kp", "ki", "kd", "integral_limit", "integral_deadband", "derivative_alpha", "output_min",
              "output_max"]
AXIS_FIELDS = ["max_velocity", "acceleration", "deceleration"]

# Keyword order of the constructor and default of each field.
DEFAULTS = [
    ("distance", [2.0, 0.0, 0.5, 10.0, 0.01, 0.3, -10.0, 10.0]),
    ("heading", [2.0, 0.0, 0.3, 10.0, 0.01, 0.3, -10.0, 10.0]),
    ("velocity_ff", 1.0),
    ("saturation_derating_factor", 0.9),
    ("saturation_min_scale", 0.2),
    ("saturation_recovery_rate", 0.03),
    ("heading_saturation_derating_factor", 0.85),
    ("heading_min_scale", 0.25),
    ("heading_recovery_rate", 0.05),
    ("saturation_hold_cycles", 5),
    ("saturation_recovery_threshold", 0.95),
    ("distance_tolerance_m", 0.01),
    ("angle_tolerance_rad", 0.035),
    ("heading_saturation_error_rad", 0.01),
    ("heading_recovery_error_rad", 0.005),
    ("linear", [0.0, 0.0, 0.0]),
    ("lateral", [0.0, 0.0, 0.0]),
    ("angular", [0.0, 0.0, 0.0]),
]


def plain(value):
    """A field's value as plain Python numbers, for comparisons."""
    if isinstance(value, foundation.PidConfig):
        return [getattr(value, name) for name in PID_FIELDS]
    if isinstance(value, motion.AxisConstraints):
        return [getattr(value, name) for name in AXIS_FIELDS]
    return value


def read_all(config):
    return [(name, plain(getattr(config, name))) for name, _ in DEFAULTS]


def test_defaults():
    config = motion.UnifiedMotionPidConfig()
    assert read_all(config) == DEFAULTS
    assert type(config.saturation_hold_cycles) is int
    assert type(config.velocity_ff) is float


def test_one_keyword_changes_only_its_field():
    values = read_all(motion.UnifiedMotionPidConfig(velocity_ff=0.5))
    assert values == [(name, 0.5 if name == "velocity_ff" else default) for name, default in DEFAULTS]


def test_positional_arguments_follow_the_field_order():
    args = [foundation.PidConfig(kp=1.0), foundation.PidConfig(kp=3.0), 0.7, 0.8, 0.3, 0.04, 0.75, 0.35, 0.06, 9,
            0.9, 0.02, 0.05, 0.02, 0.006,
            motion.AxisConstraints(1.0, 2.0, 3.0), motion.AxisConstraints(4.0, 5.0, 6.0),
            motion.AxisConstraints(7.0, 8.0, 9.0)]
    config = motion.UnifiedMotionPidConfig(*args)
    assert config.velocity_ff == 0.7
    assert config.saturation_hold_cycles == 9
    assert [plain(getattr(config, name)) for name, _ in DEFAULTS] == [plain(arg) for arg in args]


def test_default_records_are_not_shared():
    first = motion.UnifiedMotionPidConfig()
    second = motion.UnifiedMotionPidConfig()
    first.distance.kp = 7.0
    first.linear.max_velocity = 0.5
    assert second.distance.kp == 2.0
    assert second.linear.max_velocity == 0.0
    assert motion.UnifiedMotionPidConfig().distance.kp == 2.0


@pytest.mark.parametrize("args, kwargs, expected", [
    ((), {}, [0.0, 0.0, 0.0]),
    ((1.0, 2.0), {}, [1.0, 2.0, 0.0]),
    ((), {"deceleration": 3.0}, [0.0, 0.0, 3.0]),
    ((1, 2, 3), {}, [1.0, 2.0, 3.0]),
])
def test_axis_constraints_constructors(args, kwargs, expected):
    axis = motion.AxisConstraints(*args, **kwargs)
    assert plain(axis) == expected
    assert all(type(value) is float for value in plain(axis))


def test_record_fields_read_as_views_into_their_owner():
    config = motion.UnifiedMotionPidConfig()
    config.linear.max_velocity = 0.5
    config.distance.kp = 3.0
    assert config.linear.max_velocity == 0.5
    assert config.distance.kp == 3.0

    view = config.angular
    config.angular = motion.AxisConstraints(1.0, 2.0, 3.0)
    assert plain(view) == [1.0, 2.0, 3.0]


def test_assigning_a_record_field_copies_the_record():
    config = motion.UnifiedMotionPidConfig()
    limits = motion.AxisConstraints(1.0, 2.0)
    gains = foundation.PidConfig(kp=4.0)
    config.lateral = limits
    config.heading = gains
    limits.max_velocity = 9.0
    gains.kp = 9.0
    assert config.lateral.max_velocity == 1.0
    assert config.heading.kp == 4.0


def test_a_view_keeps_its_owner_alive():
    angular = motion.UnifiedMotionPidConfig(angular=motion.AxisConstraints(1.5)).angular
    heading = motion.UnifiedMotionPidConfig().heading
    gc.collect()
    assert angular.max_velocity == 1.5
    assert heading.kd == 0.3
    angular.acceleration = 2.5
    assert angular.acceleration == 2.5


def test_saturation_hold_cycles_takes_int_only():
    config = motion.UnifiedMotionPidConfig()
    config.saturation_hold_cycles = 7
    assert config.saturation_hold_cycles == 7
    with pytest.raises(TypeError):
        config.saturation_hold_cycles = 7.0
    with pytest.raises(TypeError):
        motion.UnifiedMotionPidConfig(saturation_hold_cycles=7.0)
    assert config.saturation_hold_cycles == 7


@pytest.mark.parametrize("name, value", [
    ("distance", None),
    ("linear", None),
    ("linear", foundation.PidConfig()),
    ("distance", motion.AxisConstraints()),
    ("velocity_ff", "fast"),
])
def test_wrong_types_are_refused(name, value):
    with pytest.raises(TypeError):
        motion.UnifiedMotionPidConfig(**{name: value})
    config = motion.UnifiedMotionPidConfig()
    with pytest.raises(TypeError):
        setattr(config, name, value)
    assert read_all(config) == DEFAULTS


def test_no_range_checks():
    config = motion.UnifiedMotionPidConfig(velocity_ff=-1.0, distance_tolerance_m=float("nan"))
    assert config.velocity_ff == -1.0
    assert config.distance_tolerance_m != config.distance_tolerance_m
