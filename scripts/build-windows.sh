#!/usr/bin/env bash
# Cross-compiles the host's core and its Windows platform services with mingw-w64.
# Usage: scripts/build-windows.sh DIR [extra cmake options…]; tests: (cd DIR && ctest -L windows)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-win}; shift || true
cmake -S . -B "$dir" --toolchain "$PWD/host/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DORVELLE_BUILD_SERVER=OFF -DORVELLE_BUILD_UI=OFF "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
