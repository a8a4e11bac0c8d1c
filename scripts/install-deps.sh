#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the proofs need.
set -euo pipefail
packages=(cmake ninja-build g++ make pkg-config binutils python3
          libgtest-dev libgmock-dev libbenchmark-dev
          clang libclang-rt-14-dev clang-format valgrind strace time shellcheck)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
