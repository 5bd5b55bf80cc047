#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ make libspdlog-dev libfmt-dev libyaml-cpp-dev libgtest-dev libbenchmark-dev)
# A system Python 3.13 needs its headers and venv support from Debian too.
if [[ -x /usr/bin/python3.13 ]]; then
  packages+=(python3.13-dev python3.13-venv)
fi

is_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

missing=()
for package in "${packages[@]}"; do
  if ! is_installed "$package"; then
    missing+=("$package")
  fi
done
# Without any Python 3.13 (neither Debian's nor pyenv's), take Debian's where
# the release has one; this is known only after the package lists are fresh.
need_python=false
if ! scripts/find-python313.sh >/dev/null 2>&1; then
  need_python=true
fi
if [[ ${#missing[@]} -eq 0 && $need_python == false ]]; then
  exit 0
fi

if [[ $(id -u) -eq 0 ]]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "error: missing Debian packages: ${missing[*]}; install them as root (apt-get install ${missing[*]})" >&2
  exit 1
fi
"${as_root[@]}" apt-get update -qq
if [[ $need_python == true ]] && apt-cache show python3.13 >/dev/null 2>&1; then
  missing+=(python3.13 python3.13-dev python3.13-venv)
fi
if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi
echo "Installing Debian packages: ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
