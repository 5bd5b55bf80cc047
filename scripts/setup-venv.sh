#!/usr/bin/env bash
# Creates .venv with Python 3.13 and installs the pinned tools, each only
# when missing or out of date.
set -euo pipefail
cd "$(dirname "$0")/.."

venv=.venv
# A half-made environment (no pip) or one of another Python is made anew.
if [[ -e $venv ]] &&
   ! { $venv/bin/python -c 'import sys; sys.exit(0 if sys.version_info[:2] == (3, 13) else 1)' &&
       $venv/bin/python -m pip --version; } >/dev/null 2>&1; then
  echo "Replacing $venv: it is not a working Python 3.13 environment"
  rm -rf "$venv"
fi
if [[ ! -x $venv/bin/python ]]; then
  python=$(scripts/find-python313.sh)
  echo "Creating $venv with $python"
  "$python" -m venv "$venv"
fi

stamp=$venv/.requirements-dev.sha256
wanted=$(sha256sum requirements-dev.txt | cut -d' ' -f1)
if [[ ! -f $stamp || $(cat "$stamp") != "$wanted" ]]; then
  $venv/bin/python -m pip install --quiet --disable-pip-version-check -r requirements-dev.txt
  echo "$wanted" > "$stamp"
fi
