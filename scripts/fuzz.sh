#!/usr/bin/env bash
# Builds every libFuzzer target (the fuzz preset: clang, ASan + UBSan) and runs each for SECONDS
# (default 30) from a scratch copy of its seed corpus and kept regressions, with its dictionary
# where it has one. The repository's corpora are never grown. A crash, timeout or memory blow-up
# fails the script; the input that caused it is kept under <build>/fuzz-findings/<name>/ and named
# in the output.
# Usage: scripts/fuzz.sh [SECONDS] [NAME...]   (build folder: build-fuzz, or $BLOCKBENCH_FUZZ_DIR)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BLOCKBENCH_FUZZ_DIR:-$root/build-fuzz}
jobs=${BLOCKBENCH_JOBS:-2}
seconds=${1:-30}
shift || true
if ! [[ "$seconds" =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/fuzz.sh [SECONDS] [NAME...]" >&2
  exit 2
fi
cd "$root"

names=("$@")
if [[ ${#names[@]} -eq 0 ]]; then
  for src in fuzz/fuzz_*.cpp; do
    [[ -e "$src" ]] || continue
    name=${src#fuzz/fuzz_}
    names+=("${name%.cpp}")
  done
fi
if [[ ${#names[@]} -eq 0 ]]; then
  echo "fuzz.sh: no fuzz targets" >&2
  exit 0
fi

cmake --preset fuzz -B "$build"
cmake --build "$build" -j "$jobs"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:print_stacktrace=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

failed=()
for name in "${names[@]}"; do
  binary="$build/bin/fuzz_$name"
  if [[ ! -x "$binary" ]]; then
    echo "fuzz.sh: $binary was not built" >&2
    failed+=("$name")
    continue
  fi
  corpus="$scratch/$name"
  findings="$build/fuzz-findings/$name"
  mkdir -p "$corpus" "$findings"
  for seeds in "fuzz/corpus/$name" "fuzz/regressions/$name"; do
    if [[ -d "$seeds" ]]; then
      find "$seeds" -maxdepth 1 -type f ! -name '.*' ! -name '*.md' -exec cp -t "$corpus" {} +
    fi
  done
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$findings/")
  if [[ -f "fuzz/dict/$name.dict" ]]; then
    args+=(-dict="fuzz/dict/$name.dict")
  fi
  log="$findings/last-run.log"
  touch "$log.start"
  echo "== fuzz_$name for ${seconds}s"
  if "$binary" "${args[@]}" "$corpus" >"$log" 2>&1; then
    grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units)' "$log" || true
  else
    failed+=("$name")
    echo "fuzz.sh: fuzz_$name FAILED; log $log" >&2
    grep -E 'ERROR|SUMMARY|Test unit written to|Base64' "$log" >&2 || tail -n 30 "$log" >&2
    # The inputs this run left behind, in hex, so that a CI log alone reproduces the finding.
    find "$findings" -maxdepth 1 -type f -newer "$log.start" ! -name '*.log' ! -name '*.start' |
      while read -r input; do
        echo "-- $input ($(stat -c %s "$input") bytes):" >&2
        od -An -tx1 -v "$input" | head -n 32 >&2
      done
  fi
done

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "fuzz.sh: failing targets: ${failed[*]} (inputs under $build/fuzz-findings/)" >&2
  exit 1
fi
echo "fuzz.sh: all ${#names[@]} targets ran ${seconds}s without a finding"
