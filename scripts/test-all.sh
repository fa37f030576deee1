#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
# C++ unit and integration tests (plain and under ASan+UBSan; the service suite on SQLite and on
# PostgreSQL), the UI gate, and the end-to-end tests.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
(cd ui && npm ci --no-audit --no-fund)

echo "== build"
scripts/build.sh build
echo "== C++ tests"
# The service suite runs on SQLite and, in a private PostgreSQL cluster started for this step,
# on PostgreSQL too (label `postgres`). Sanitizers below stay on the unit tests.
scripts/with-postgres.sh bash -c 'cd build && ctest --output-on-failure -j 2'

echo "== Debian packages"
scripts/test-packages.sh build

echo "== C++ tests under AddressSanitizer and UndefinedBehaviorSanitizer"
scripts/build.sh build-asan -DORVELLE_SANITIZE=ON
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j 2 -L unit)

echo "== Windows platform backend: mingw-w64 cross build, tests under Wine"
scripts/build-windows.sh build-win
(cd build-win && ctest --output-on-failure -j 2 -L windows)

echo "== UI gate"
(cd ui && npm run gate)

if [[ -f e2e/package.json ]]; then
  echo "== end-to-end tests"
  (cd e2e && npm ci --no-audit --no-fund && npm test)
fi
echo "All tests passed."
