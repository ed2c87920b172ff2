#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the sanitizer build of the tests, a short
# run of every fuzz target, the threaded tests under ThreadSanitizer, the tests of a clang build,
# then the ordinary build's tests (ctest's summary comes last). Every build treats warnings as errors.
# --quick skips the sanitizer build, the fuzz runs and the clang build.
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
[[ "${1:-}" == "--quick" ]] && quick=1

if [[ $quick -eq 0 ]]; then
  bash scripts/install-deps.sh --fuzz --browser --cluster
  bash scripts/sanitize.sh
  bash scripts/fuzz.sh "${BLOCKBENCH_FUZZ_SECONDS:-30}"
  cmake --preset tsan
  cmake --build --preset tsan
  ctest --preset tsan -j 2
  cmake --preset clang
  cmake --build --preset clang
  QT_QPA_PLATFORM=offscreen ctest --preset clang -j 2
else
  bash scripts/install-deps.sh --cluster
fi

cmake --preset default
cmake --build --preset default
ctest --preset default
