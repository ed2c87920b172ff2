#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the sanitizer build of the tests, a short
# run of every fuzz target, then the ordinary build's tests (ctest's summary comes last).
# --quick skips the sanitizer build and the fuzz runs.
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
[[ "${1:-}" == "--quick" ]] && quick=1

if [[ $quick -eq 0 ]]; then
  bash scripts/install-deps.sh --fuzz
  bash scripts/sanitize.sh
  bash scripts/fuzz.sh "${BLOCKBENCH_FUZZ_SECONDS:-30}"
else
  bash scripts/install-deps.sh
fi

cmake --preset default
cmake --build --preset default
ctest --preset default
