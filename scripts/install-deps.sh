#!/usr/bin/env bash
# Installs the Debian packages the build needs: a compiler, CMake and Ninja.
#   scripts/install-deps.sh           what building the product needs
#   scripts/install-deps.sh --test    and what the tests, proofs, benchmarks and
#                                     the package test need (test libraries,
#                                     clang and its sanitizer runtimes, valgrind,
#                                     strace, shellcheck, clang-format, lintian,
#                                     man-db, dpkg-dev)
set -euo pipefail
packages=(cmake ninja-build g++)
case "${1:-}" in
"") ;;
--test)
  packages+=(make pkg-config binutils python3 gzip
             libgtest-dev libgmock-dev libbenchmark-dev
             clang libclang-rt-14-dev clang-format valgrind strace time shellcheck
             dpkg-dev lintian man-db)
  ;;
*)
  echo "usage: $0 [--test]" >&2
  exit 2
  ;;
esac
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
