"""Stores from several processes at once into one calibration file."""

import os
import subprocess
import sys

import pytest
import yaml

import trim_ledger
from trim_ledger import IR_SENSOR

FILE_NAME = "marten.calibration.yml"
WORKERS = 4
SETS_PER_WORKER = 50

# Each worker imports the module, says it is ready, waits for the start signal
# (the end of a pipe shared by all workers, so that they start together) and
# then stores its own sets one by one.
WORKER = """
import os
import sys

import trim_ledger
from trim_ledger import IR_SENSOR

worker, count, start = (int(argument) for argument in sys.argv[1:])
print("ready", flush=True)
os.read(start, 1)
for index in range(count):
    trim_ledger.store_readings(IR_SENSOR, index + 0.5, worker * 1000 + index + 0.25, f"w{worker}-{index}")
"""


@pytest.fixture(autouse=True)
def working_directory(tmp_path, monkeypatch):
    """Each test works on the calibration file of its own directory."""
    monkeypatch.chdir(tmp_path)
    return tmp_path


def expected_sets():
    """Every set the workers store, with the values they store in it."""
    return {
        f"w{worker}-{index}": {"white_tresh": index + 0.5, "black_tresh": worker * 1000 + index + 0.25}
        for worker in range(WORKERS)
        for index in range(SETS_PER_WORKER)
    }


def run_workers(directories):
    """Runs the workers at once, worker k in directories[k % len(directories)]."""
    start_read, start_write = os.pipe()
    workers = []
    try:
        for worker in range(WORKERS):
            workers.append(
                subprocess.Popen(
                    [sys.executable, "-c", WORKER, str(worker), str(SETS_PER_WORKER), str(start_read)],
                    cwd=directories[worker % len(directories)],
                    stdin=subprocess.DEVNULL,
                    stdout=subprocess.PIPE,
                    stderr=subprocess.PIPE,
                    text=True,
                    pass_fds=[start_read],
                )
            )
        for process in workers:
            assert process.stdout.readline() == "ready\n", process.communicate(timeout=60)[1]
        os.close(start_write)  # every worker's read returns now
        start_write = None
        for process in workers:
            _, errors = process.communicate(timeout=120)
            assert process.returncode == 0, errors
    finally:
        os.close(start_read)
        if start_write is not None:
            os.close(start_write)
        for process in workers:
            if process.poll() is None:
                process.kill()
                process.wait()


def assert_every_set_stored(file):
    """The file parses and holds every set the workers stored, and no other."""
    with open(file, encoding="utf-8") as stream:
        document = yaml.safe_load(stream)
    stored = document["root"]["ir-calibration"]
    lost = set(expected_sets()) - set(stored)
    assert not lost, f"{len(lost)} of {len(expected_sets())} sets lost, such as {sorted(lost)[:5]}"
    assert document == {"root": {"ir-calibration": expected_sets()}}


def test_concurrent_stores_keep_every_set(working_directory):
    run_workers([working_directory])

    assert_every_set_stored(working_directory / FILE_NAME)
    assert sorted(trim_ledger.get_set_names(IR_SENSOR)) == sorted(expected_sets())
    assert os.listdir(working_directory) == [FILE_NAME]


def test_concurrent_stores_through_a_link_and_directly_share_the_one_file(working_directory):
    # Half of the workers store through a link that dangles until the first
    # store creates the file; the stores through the link and the direct
    # ones exclude each other all the same.
    linked = working_directory / "linked"
    linked.mkdir()
    os.symlink(os.path.join("..", FILE_NAME), linked / FILE_NAME)

    run_workers([working_directory, linked])

    assert_every_set_stored(working_directory / FILE_NAME)
    assert os.path.isfile(working_directory / FILE_NAME) and not os.path.islink(working_directory / FILE_NAME)
    assert os.path.islink(linked / FILE_NAME)
    assert sorted(os.listdir(working_directory)) == sorted([FILE_NAME, "linked"])
    assert os.listdir(linked) == [FILE_NAME]

