#!/usr/bin/env bash
# How choosing from a saved run grows with the run: the README's figures for choose --from. Not a
# test (its figures depend on the machine), and it builds nothing: give it a build folder with
# blockbench-choose-scaling built
# (cmake --build --preset default --target blockbench-choose-scaling).
#
#   scripts/choose-bench.sh BUILD_DIR [REPETITIONS]
#
# Runs of 1,000 and 100,000 rows are made in memory, written as compare's JSON to a temporary
# folder (removed afterwards; the large one takes about 220 MB), read back and chosen from; the
# reading and the choosing are timed apart, on the thread's CPU clock and the wall's.
set -euo pipefail

if [[ $# -lt 1 || ! -d "$1" ]]; then
  echo "usage: $0 BUILD_DIR [REPETITIONS]" >&2
  exit 2
fi
bench="$(cd "$1" && pwd)/bin/blockbench-choose-scaling"
if [[ ! -x "$bench" ]]; then
  echo "$0: $bench is missing: build blockbench-choose-scaling in $1 first" >&2
  exit 1
fi
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$bench" "${@:2}"
