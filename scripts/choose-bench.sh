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
# reading and the choosing are timed apart, on the thread's CPU clock and the wall's. Then
# blockbench-cli choose --from runs on each, timed whole with its peak memory (/usr/bin/time).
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
cli="$(cd "$1" && pwd)/bin/blockbench-cli"
keep="$(mktemp -d)"
trap 'rm -rf "$keep"' EXIT
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$bench" "${2:-3}" "$keep"
# The command itself on the same runs: what a user waits for, and its peak memory.
if [[ -x "$cli" ]]; then
  for rows in 1000 100000; do
    /usr/bin/time -f "blockbench-cli choose --from run-$rows.json: %e s wall, %U s user, %M KB peak" \
      "$cli" choose --from "$keep/run-$rows.json" --objective decompress --min-compress 50 --link 100Mbit \
      --cost storage=0.02,months=12,cpu=0.05,transfer=0.09,reads=3 > /dev/null || true
  done
fi
