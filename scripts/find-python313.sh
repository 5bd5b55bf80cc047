#!/usr/bin/env bash
# Prints the path of a working Python 3.13: the system's python3.13 where
# there is one, else pyenv's 3.13 build.
set -euo pipefail

is_313() {
  "$1" -c 'import sys; sys.exit(0 if sys.version_info[:2] == (3, 13) else 1)' >/dev/null 2>&1
}

for candidate in /usr/bin/python3.13 /usr/local/bin/python3.13 "$(command -v python3.13 || true)"; do
  if [[ -n "$candidate" && -x "$candidate" ]] && is_313 "$candidate"; then
    echo "$candidate"
    exit 0
  fi
done

if command -v pyenv >/dev/null 2>&1; then
  pyenv_root=$(pyenv root)
  for candidate in $(ls -d "$pyenv_root"/versions/3.13* 2>/dev/null | sort -V -r); do
    if is_313 "$candidate/bin/python3.13"; then
      echo "$candidate/bin/python3.13"
      exit 0
    fi
  done
fi

echo "error: no Python 3.13 found (neither python3.13 nor a pyenv 3.13 build)" >&2
exit 1
