"""The Python face of trim_ledger: names, conversion, defaults, lists, errors."""

import os

import pytest
import yaml

import trim_ledger
from trim_ledger import IR_SENSOR, CalibrationType

FILE_NAME = "marten.calibration.yml"


@pytest.fixture(autouse=True)
def working_directory(tmp_path, monkeypatch):
    """Each test works on the calibration file of its own directory."""
    monkeypatch.chdir(tmp_path)
    return tmp_path


def load_file(directory):
    with open(directory / FILE_NAME, encoding="utf-8") as stream:
        return yaml.safe_load(stream)


def test_module_holds_doc_functions_and_enum_in_registration_order():
    assert trim_ledger.__doc__ == "Python bindings for libvela-trim-ledger"
    public = [name for name in vars(trim_ledger) if not name.startswith("__")]
    assert public == [
        "store_readings",
        "get_readings",
        "has_readings",
        "get_set_names",
        "CalibrationType",
        "IR_SENSOR",
    ]


@pytest.mark.parametrize(
    "function, signature, doc",
    [
        (
            trim_ledger.store_readings,
            "store_readings(type: libvela::trim_ledger::CalibrationType, whiteThreshold: float, "
            "blackThreshold: float, set_name: str = 'default') -> None",
            "Stores the readings in the File",
        ),
        (
            trim_ledger.get_readings,
            "get_readings(type: libvela::trim_ledger::CalibrationType, set_name: str = 'default')",
            "Get the values of the last reading from the File",
        ),
        (
            trim_ledger.has_readings,
            "has_readings(type: libvela::trim_ledger::CalibrationType, set_name: str = 'default') -> bool",
            "Checks if values are present for that reading",
        ),
        (
            trim_ledger.get_set_names,
            "get_set_names(type: libvela::trim_ledger::CalibrationType) -> list[str]",
            "Returns the names of all calibration sets for a type",
        ),
    ],
)
def test_doc_strings(function, signature, doc):
    signature_line, blank, text = function.__doc__.splitlines()[:3]
    assert signature_line.startswith(signature)
    assert (blank, text) == ("", doc)
    assert function.__doc__.endswith(doc + "\n")


def test_ir_sensor_is_the_exported_member_and_equals_zero():
    assert IR_SENSOR is CalibrationType.IR_SENSOR
    assert IR_SENSOR == 0 and 0 == IR_SENSOR
    assert IR_SENSOR != 1
    assert hash(IR_SENSOR) == hash(0)
    assert int(IR_SENSOR) == 0 and IR_SENSOR.value == 0 and IR_SENSOR.name == "IR_SENSOR"
    assert CalibrationType.__members__ == {"IR_SENSOR": IR_SENSOR}


def test_calibration_type_has_no_doc_string():
    assert CalibrationType.__doc__ is None
    assert IR_SENSOR.__doc__ is None


def test_calibration_type_is_convertible_but_not_arithmetic():
    with pytest.raises(TypeError):
        IR_SENSOR < CalibrationType(1)
    with pytest.raises(TypeError):
        IR_SENSOR + 1
    with pytest.raises(TypeError):
        IR_SENSOR | 1


def test_calibration_type_takes_any_number():
    camera = CalibrationType(1)
    assert int(camera) == 1 and camera == 1 and camera != IR_SENSOR
    assert CalibrationType(0) == IR_SENSOR


@pytest.mark.parametrize("bad_type", [0, None, 0.0, "IR_SENSOR"])
@pytest.mark.parametrize(
    "call",
    [
        lambda t: trim_ledger.store_readings(t, 0.8, 0.2),
        lambda t: trim_ledger.get_readings(t),
        lambda t: trim_ledger.has_readings(t),
        lambda t: trim_ledger.get_set_names(t),
    ],
    ids=["store_readings", "get_readings", "has_readings", "get_set_names"],
)
def test_type_must_be_a_calibration_type(call, bad_type, working_directory):
    with pytest.raises(TypeError):
        call(bad_type)
    assert os.listdir(working_directory) == []


def test_int_thresholds_are_accepted(working_directory):
    trim_ledger.store_readings(IR_SENSOR, 1, 0)
    assert trim_ledger.get_readings(IR_SENSOR) == [1.0, 0.0]
    assert load_file(working_directory) == {
        "root": {"ir-calibration": {"default": {"white_tresh": 1, "black_tresh": 0}}}
    }


def test_keyword_thresholds_keep_their_meaning_whatever_their_order(working_directory):
    trim_ledger.store_readings(blackThreshold=0.2, whiteThreshold=0.8, type=IR_SENSOR)

    readings = trim_ledger.get_readings(IR_SENSOR, "default")
    assert readings == [0.800000011920929, 0.20000000298023224]
    assert all(type(value) is float for value in readings)
    text = (working_directory / FILE_NAME).read_text(encoding="utf-8")
    assert text == (
        "root:\n"
        "  ir-calibration:\n"
        "    default:\n"
        "      white_tresh: 0.800000012\n"
        "      black_tresh: 0.200000003"
    )
    assert load_file(working_directory) == {
        "root": {"ir-calibration": {"default": {"white_tresh": 0.800000012, "black_tresh": 0.200000003}}}
    }


def test_set_name_defaults_to_default():
    trim_ledger.store_readings(IR_SENSOR, 0.5, 0.25, "other")
    assert trim_ledger.has_readings(IR_SENSOR) is False
    assert trim_ledger.get_readings(IR_SENSOR) == [0.0, 0.0]

    trim_ledger.store_readings(IR_SENSOR, 0.75, 0.5)
    assert trim_ledger.has_readings(IR_SENSOR) is True
    assert trim_ledger.has_readings(type=IR_SENSOR, set_name="default") is True
    assert trim_ledger.get_readings(IR_SENSOR) == [0.75, 0.5]
    assert trim_ledger.get_readings(IR_SENSOR, set_name="other") == [0.5, 0.25]
    assert trim_ledger.get_set_names(IR_SENSOR) == ["other", "default"]


def test_calibration_type_one_writes_the_camera_section(working_directory):
    trim_ledger.store_readings(CalibrationType(1), 0.5, 0.25, "front")
    assert load_file(working_directory) == {
        "root": {"cam-calibration": {"front": {"white_tresh": 0.5, "black_tresh": 0.25}}}
    }
    assert trim_ledger.get_set_names(CalibrationType(1)) == ["front"]
    assert trim_ledger.get_set_names(IR_SENSOR) == []


def test_get_set_names_takes_no_set_name():
    with pytest.raises(TypeError):
        trim_ledger.get_set_names(IR_SENSOR, "default")
    with pytest.raises(TypeError):
        trim_ledger.get_set_names(IR_SENSOR, set_name="default")


def test_every_call_returns_a_new_list():
    trim_ledger.store_readings(IR_SENSOR, 0.5, 0.25)

    readings = trim_ledger.get_readings(IR_SENSOR)
    names = trim_ledger.get_set_names(IR_SENSOR)
    readings[0] = 9.0
    names.append("extra")

    assert trim_ledger.get_readings(IR_SENSOR) == [0.5, 0.25]
    assert trim_ledger.get_set_names(IR_SENSOR) == ["default"]
    assert trim_ledger.get_readings(IR_SENSOR) is not trim_ledger.get_readings(IR_SENSOR)
    assert trim_ledger.get_set_names(IR_SENSOR) is not trim_ledger.get_set_names(IR_SENSOR)


def test_no_file_reads_neutral_and_creates_nothing(working_directory):
    assert trim_ledger.get_readings(IR_SENSOR) == [0.0, 0.0]
    assert trim_ledger.has_readings(IR_SENSOR) is False
    assert trim_ledger.get_set_names(IR_SENSOR) == []
    assert os.listdir(working_directory) == []


# yaml-cpp quotes the input it refuses byte for byte; bytes that are not UTF-8
# reach Python as U+FFFD.
@pytest.mark.parametrize(
    "contents, message",
    [
        (
            b"root: [unclosed\n  ir-calibration: {\n",
            "yaml-cpp: error at line 2, column 17: end of sequence flow not found",
        ),
        (b"\x00\xff\xfe garbage", "yaml-cpp: error at line 1, column 3: unknown escape character: \ufffd"),
        (
            b'root:\n  ir-calibration:\n    default: {white_tresh: "0.5\\\xfe", black_tresh: 0.2}\n',
            "yaml-cpp: error at line 3, column 34: unknown escape character: \ufffd",
        ),
        (
            b'root:\n  ir-calibration:\n    "left\\\xc0": {white_tresh: 0.5, black_tresh: 0.2}\n',
            "yaml-cpp: error at line 3, column 12: unknown escape character: \ufffd",
        ),
        (
            'root:\n  ir-calibration:\n    default: {white_tresh: "\\\u00e9", black_tresh: 0.2}\n'.encode(),
            "yaml-cpp: error at line 3, column 31: unknown escape character: \ufffd",
        ),
    ],
    ids=["malformed", "binary", "invalid_byte_in_quoted_scalar", "invalid_byte_in_key", "split_character"],
)
@pytest.mark.parametrize(
    "call",
    [
        lambda: trim_ledger.store_readings(IR_SENSOR, 0.8, 0.2),
        lambda: trim_ledger.get_readings(IR_SENSOR),
        lambda: trim_ledger.has_readings(IR_SENSOR),
        lambda: trim_ledger.get_set_names(IR_SENSOR),
    ],
    ids=["store_readings", "get_readings", "has_readings", "get_set_names"],
)
def test_unparsable_file_raises_runtime_error_with_the_parser_message(call, contents, message, working_directory):
    (working_directory / FILE_NAME).write_bytes(contents)

    with pytest.raises(RuntimeError) as raised:
        call()
    assert type(raised.value) is RuntimeError
    assert str(raised.value) == message
    assert (working_directory / FILE_NAME).read_bytes() == contents
    assert os.listdir(working_directory) == [FILE_NAME]


def test_text_thresholds_raise_runtime_error(working_directory):
    (working_directory / FILE_NAME).write_text(
        "root:\n  ir-calibration:\n    default: {white_tresh: bright, black_tresh: dark}\n", encoding="utf-8"
    )
    assert trim_ledger.has_readings(IR_SENSOR) is True
    with pytest.raises(RuntimeError, match="bad conversion"):
        trim_ledger.get_readings(IR_SENSOR)


@pytest.mark.parametrize(
    "set_name",
    ["with space", "it's \"quoted\"", "a: b", "ünïcödé ✓", "", "../escape", "/absolute", "sub/dir"],
)
def test_odd_set_names_round_trip_in_the_one_file(set_name, working_directory):
    outside_before = sorted(os.listdir(working_directory.parent))

    trim_ledger.store_readings(IR_SENSOR, 0.5, 0.25, set_name)

    assert trim_ledger.get_readings(IR_SENSOR, set_name) == [0.5, 0.25]
    assert trim_ledger.has_readings(IR_SENSOR, set_name) is True
    assert trim_ledger.get_set_names(IR_SENSOR) == [set_name]
    assert load_file(working_directory) == {
        "root": {"ir-calibration": {set_name: {"white_tresh": 0.5, "black_tresh": 0.25}}}
    }
    assert os.listdir(working_directory) == [FILE_NAME]
    assert sorted(os.listdir(working_directory.parent)) == outside_before
