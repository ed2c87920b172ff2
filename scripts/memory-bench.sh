#!/usr/bin/env bash
# Peak memory of compare on large inputs, as its user would run it (not part of ctest: it reads
# gigabytes). Sparse files stand for large ones: their size is what matters, not their bytes.
# Usage: scripts/memory-bench.sh [path/to/blockbench-cli]   (default: build/bin/blockbench-cli; needs GNU time)
set -euo pipefail
cli=${1:-build/bin/blockbench-cli}
work=$(mktemp -d "${TMPDIR:-/tmp}/blockbench-memory.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The run's peak resident set in MB, from GNU time's %M (kB); the run's own output dropped.
peak() {
    local label=$1; shift
    /usr/bin/time -f '%M' -o "$work/rss" "$cli" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    printf '%-40s %6d MB peak RSS\n' "$label" $(( $(tail -n 1 "$work/rss") / 1024 ))
}

for size in 1500000000 2147483647 2300000000; do
    truncate -s "$size" "$work/big.bin"
    peak "--block 1M on $size bytes" compare --codecs lz4 --time 0 --block 1M "$work/big.bin"
done
rm -f "$work/big.bin"

head -n 50000000 < <(yes l000000) > "$work/lines.txt"
peak "--records lines on 50 million lines" compare --codecs lz4 --time 0 --records lines "$work/lines.txt"
