#!/usr/bin/env bash
# How far runs of the same compare agree, on a quiet machine and beside a steady load: the README's
# "Run-to-run agreement". Not a test (it takes minutes and its figures depend on the machine), and
# it builds nothing: give it a build folder with blockbench-cli and blockbench-run-agreement built
# (cmake --build --preset default --target blockbench-cli blockbench-run-agreement).
#
#   scripts/agreement-bench.sh BUILD_DIR [COMPARE_ARG...]
#
# (a) quiet: the same compare on the bundled sample four times, one after another, each saved as
#     JSON, then the agreement of the four;
# (b) busy:  stress-ng started beside it (stopped when the script ends, and by its own timeout
#     should the script be killed outright), a warm-up so that the load average (which compare's
#     load check reads) shows it, the same compare twice, then the agreement of the two.
# Each compare's wall time is printed. COMPARE_ARGs go after the script's own, so they may change
# them (a later --codecs replaces the list). The runs (and stress-ng's messages) stay in
# BUILD_DIR/agreement.
#
# Environment: EXPERIMENTS ("quiet busy"), QUIET_RUNS (4), BUSY_RUNS (2), STRESS (the stress-ng
# arguments: "--cpu 4 --vm 2 --vm-bytes 256M"), WARMUP (seconds of load before the busy runs: 20).
set -euo pipefail

if [[ $# -lt 1 || ! -d "$1" ]]; then
  echo "usage: $0 BUILD_DIR [COMPARE_ARG...]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
shift
cli="$build/bin/blockbench-cli"
agreement="$build/bin/blockbench-run-agreement"
sample="$build/run/medium.json"
for needed in "$cli" "$agreement" "$sample"; do
  if [[ ! -e "$needed" ]]; then
    echo "$0: $needed is missing: build blockbench-cli and blockbench-run-agreement in $build first" >&2
    exit 1
  fi
done

experiments=${EXPERIMENTS:-quiet busy}
quiet_runs=${QUIET_RUNS:-4}
busy_runs=${BUSY_RUNS:-2}
stress=${STRESS:---cpu 4 --vm 2 --vm-bytes 256M}
warmup=${WARMUP:-20}
out="$build/agreement"
mkdir -p "$out"
codecs="lz4,snappy,zstd:1,zlib:1,lz4hc:9,synlz,lzo"
compare=(compare --codecs "$codecs" --format json "$@" "$sample")

# One compare saved as NAME.json, its wall time printed.
run_compare() {
  local name=$1 start=$EPOCHREALTIME
  "$cli" "${compare[@]}" >"$out/$name.json"
  awk -v s="$start" -v e="$EPOCHREALTIME" -v n="$name" -v l="$(cut -d' ' -f1-3 /proc/loadavg)" \
    'BEGIN { printf "%s: %.1f s (load average %s)\n", n, e - s, l }'
}

# The runs' agreement, under a heading.
agree() {
  local heading=$1
  shift
  echo "== $heading: agreement"
  "$agreement" "$@"
  echo
}

echo "blockbench-cli ${compare[*]}"
echo

if [[ " $experiments " == *" quiet "* ]]; then
  echo "== quiet: $quiet_runs runs, one after another"
  runs=()
  for ((i = 1; i <= quiet_runs; ++i)); do
    run_compare "quiet-$i"
    runs+=("$out/quiet-$i.json")
  done
  agree "quiet" "${runs[@]}"
fi

if [[ " $experiments " == *" busy "* ]]; then
  if ! command -v stress-ng >/dev/null; then
    echo "$0: stress-ng is not installed (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
  # Its own process group, so that the trap stops every worker it forked; a timeout as well, in
  # case the script is killed too hard for the trap to run.
  # shellcheck disable=SC2086  # the arguments are words
  setsid stress-ng $stress --timeout 3600 >"$out/stress-ng.log" 2>&1 &
  stress_pid=$!
  trap 'kill -TERM -- "-$stress_pid" 2>/dev/null || true; wait "$stress_pid" 2>/dev/null || true' EXIT
  echo "== busy: stress-ng $stress beside, $warmup s of warm-up, then $busy_runs runs"
  sleep "$warmup"
  runs=()
  for ((i = 1; i <= busy_runs; ++i)); do
    run_compare "busy-$i"
    runs+=("$out/busy-$i.json")
  done
  agree "busy (stress-ng $stress)" "${runs[@]}"
fi
