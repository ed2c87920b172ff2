#!/usr/bin/env bash
# examples/parallel-shards.sh runs 4 shards of a tree through GNU parallel (this machine as the
# host) and merges them; every row's file, codec and sizes must equal one run over the whole tree.
# The tree's folder and some names hold spaces and quotes, which must survive parallel's shell.
# Usage: parallel_shards_test.sh CLI SOURCE_DIR
set -euo pipefail
cli=$1 source=$2
for tool in parallel jq; do
  command -v "$tool" >/dev/null ||
    { echo "skipped: $tool not installed (scripts/install-deps.sh --cluster)"; exit 77; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Uneven on purpose: many small files of text and numbers, a few large ones, and noise.
tree="$tmp/a tree"
mkdir -p "$tree/logs/it's old" "$tree/numbers" "$tree/noise"
for i in $(seq 1 12); do seq "$((i * 300))" >"$tree/numbers/n $i.txt"; done
for i in 1 2 3; do
  seq "$((i * 2000))" | sed "s/.*/2026-12-0$i request & served in &us/" >"$tree/logs/it's old/day $i.log"
done
head -c 50000 /dev/urandom >"$tree/noise/r.bin"
cp "$source"/samples/*.json "$tree/"

options=(--time 0 --loops 1 --codecs lz4,zstd:1)
bash "$source/examples/parallel-shards.sh" --shards 4 --jobs 2 --cli "$cli" --out "$tmp/out" "$tree" \
  "${options[@]}" 2>"$tmp/err" || fail "parallel-shards.sh failed: $(cat "$tmp/err")"
for k in 1 2 3 4; do [[ -s $tmp/out/shard-$k.json ]] || fail "no shard-$k.json"; done
"$cli" compare "${options[@]}" --format json "$tree" >"$tmp/single.json" 2>/dev/null

sizes() { jq -c '[.rows[] | [.file, .codec, .source_bytes, .compressed_bytes]] | sort | .[]' "$1"; }
merged=$(sizes "$tmp/out/merged.json") single=$(sizes "$tmp/single.json")
files=$(find "$tree" -type f | wc -l)
# A row per file and codec, and one for all files per codec.
[[ $(wc -l <<<"$single") -eq $(((files + 1) * 2)) ]] || fail "the single run has not one row per file and codec"
[[ $merged == "$single" ]] ||
  fail "merged shards differ from the single run (< merged, > single):"$'\n'"$(diff <(echo "$merged") <(echo "$single"))"
echo "4 shards merged equal the single run over $files files"
