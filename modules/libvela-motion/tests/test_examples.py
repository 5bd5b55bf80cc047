"""The example programs that `make bench` runs still run (the peer benchmark
needs robotpy-wpimath, which only `make bench` installs)."""

import pathlib
import subprocess
import sys

import pytest

EXAMPLES = pathlib.Path(__file__).resolve().parents[3] / "examples"
MOTIONS = ["LinearMotion", "DiagonalMotion", "DirectionalLineFollowMotion", "TurnMotion", "ArcMotion", "SplineMotion"]


@pytest.mark.parametrize("script, args", [("control_quality.py", ["--runs", "2"]),
                                          ("benchmark_update.py", ["--cycles", "20", "--repeats", "1"])])
def test_prints_a_row_per_motion(script, args):
    result = subprocess.run([sys.executable, str(EXAMPLES / script), *args], capture_output=True, text=True,
                            timeout=120)
    assert result.returncode == 0, result.stderr
    first_words = [line.split()[0] for line in result.stdout.splitlines() if line.strip()]
    for name in MOTIONS:
        assert any(word.startswith(name) for word in first_words), name


def test_control_quality_finishes_every_run():
    result = subprocess.run([sys.executable, str(EXAMPLES / "control_quality.py"), "--runs", "3"],
                            capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    rows = [line.split() for line in result.stdout.splitlines() if line.split()[:1] and line.split()[0] in MOTIONS]
    assert [row[0] for row in rows] == MOTIONS
    assert all(row[1] == "0" for row in rows)  # none left unfinished
