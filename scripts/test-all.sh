#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
# C++ unit and integration tests (plain and under ASan+UBSan; the service suite on SQLite and on
# PostgreSQL), the UI gate, and the end-to-end tests.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each stage prints the seconds since the start, so a slow stage shows in any CI log.
stage() { echo "== $1 (at ${SECONDS} s)"; }

scripts/install-deps.sh
(cd ui && npm ci --no-audit --no-fund)

stage "build"
scripts/build.sh build
stage "C++ tests"
# The service suite runs on SQLite and, in a private PostgreSQL cluster started for this step,
# on PostgreSQL too (label `postgres`). Sanitizers below stay on the unit tests.
scripts/with-postgres.sh bash -c 'cd build && ctest --output-on-failure -j 2'

stage "Debian packages"
scripts/test-packages.sh build

stage "C++ tests under AddressSanitizer and UndefinedBehaviorSanitizer"
# Only the unit-test programs are built here: the rest of the tree already ran above, and
# instrumenting the desktop host and the integration programs would cost minutes for no test.
# -O1 with line tables compiles about 2.5 times faster than -O2 -g under the sanitizers and
# still gives file and line in every report; assertions stay on.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE= "-DCMAKE_CXX_FLAGS=-O1 -g1" "-DCMAKE_C_FLAGS=-O1 -g1" \
  -DORVELLE_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$(nproc)" --target orvelle_server_tests orvelle_host_unit_tests \
  orvelle_session_unit_test orvelle_quicksearch_unit_test
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j 2 -L unit)

stage "Windows platform backend: mingw-w64 cross build, tests under Wine"
scripts/build-windows.sh build-win
(cd build-win && ctest --output-on-failure -j 2 -L windows)

stage "UI gate"
(cd ui && npm run gate)

if [[ -f e2e/package.json ]]; then
  stage "end-to-end tests"
  (cd e2e && npm ci --no-audit --no-fund && npm test)
fi
echo "All tests passed (${SECONDS} s)."
