"""The module as a whole: doc string, registered names, import order, exports."""

import shutil
import subprocess
import sys

import foundation  # noqa: F401  registers PidConfig, which `motion` needs at import
import pytest

import motion

REGISTERED = ["AxisConstraints", "UnifiedMotionPidConfig", "Motion",
              "LinearAxis", "LinearMotionConfig", "LinearMotionTelemetry", "LinearMotion",
              "LineFollowCorrectionMode", "DirectionalLineFollowMotionConfig", "DirectionalLineFollowMotionTelemetry",
              "DirectionalLineFollowMotion",
              "DiagonalMotionConfig", "DiagonalMotionTelemetry", "DiagonalMotion",
              "TurnConfig", "TurnMotion",
              "ArcMotionConfig", "ArcMotionTelemetry", "ArcMotion",

              "SplineMotionConfig", "SplineMotionTelemetry", "SplineMotion"]


def test_doc_string():
    assert motion.__doc__ == "Python bindings for libvela-motion"


def test_holds_exactly_the_registered_classes_in_order():
    names = [name for name in vars(motion) if not name.startswith("__")]
    assert names == REGISTERED
    assert all(isinstance(getattr(motion, name), type) for name in names)
    assert motion.LinearMotion.__mro__[1] is motion.Motion


@pytest.mark.parametrize("name", ["Forward", "Lateral"])
def test_enumerators_are_not_at_module_level(name):
    with pytest.raises(AttributeError):
        getattr(motion, name)


@pytest.mark.parametrize("cls", [motion.Motion, motion.LinearMotionTelemetry])
def test_classes_without_constructor(cls):
    with pytest.raises(TypeError, match=r"^motion\.%s: No constructor defined!$" % cls.__name__):
        cls()


def test_motion_cannot_be_made_through_a_python_subclass():
    class Custom(motion.Motion):
        pass

    with pytest.raises(TypeError):
        Custom()


def test_classes_have_no_class_doc_string():
    for name in ["AxisConstraints", "UnifiedMotionPidConfig", "Motion", "LinearMotionConfig",
                 "LinearMotionTelemetry", "LinearMotion"]:
        assert getattr(motion, name).__doc__ is None, name


def test_import_before_foundation_fails_with_the_default_conversion_error():
    result = subprocess.run([sys.executable, "-c", "import motion"], capture_output=True, text=True, timeout=60)
    assert result.returncode != 0
    assert result.stderr.splitlines()[-1] == (
        "ImportError: arg(): could not convert default argument into a Python object (type not registered yet?). "
        "#define PYBIND11_DETAILED_ERROR_MESSAGES or compile in debug mode for more information.")


@pytest.mark.skipif(shutil.which("nm") is None, reason="needs nm from binutils")
def test_module_entry_is_the_only_export():
    result = subprocess.run(["nm", "-D", "--defined-only", motion.__file__], capture_output=True, text=True,
                            check=True)
    assert [line.split()[-1] for line in result.stdout.splitlines()] == ["PyInit_motion"]


def test_a_failed_import_can_be_retried_once_foundation_is_imported():
    script = "\n".join([
        "try:",
        "    import motion",
        "except ImportError as error:",
        "    print(error)",
        "import foundation",
        "import motion",
        "print(motion.LinearMotion.__name__)",
    ])
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == [
        "arg(): could not convert default argument into a Python object (type not registered yet?). "
        "#define PYBIND11_DETAILED_ERROR_MESSAGES or compile in debug mode for more information.",
        "LinearMotion"]
