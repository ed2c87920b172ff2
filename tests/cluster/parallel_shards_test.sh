#!/usr/bin/env bash
# examples/parallel-shards.sh runs 4 shards of a tree through GNU parallel (this machine as the
# host) and merges them; every row's file, codec and sizes must equal one run over the whole tree,
# and over a sample the merged estimate must be the single run's.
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

files=$(find "$tree" -type f | wc -l)
# Every file, then a sample: the merged estimate must be the single run's, made over the same units.
sizes() { jq -c '[.rows[] | [.file, .codec, .source_bytes, .compressed_bytes, .estimate]] | sort | .[]' "$1"; }
for sample in "" "--sample 40% --seed 3"; do
  # shellcheck disable=SC2206 # the sample's words split on purpose
  options=(--time 0 --loops 1 --codecs lz4,zstd:1 $sample)
  out=$tmp/out${sample:+-sampled}
  bash "$source/examples/parallel-shards.sh" --shards 4 --jobs 2 --cli "$cli" --out "$out" "$tree" \
    "${options[@]}" 2>"$tmp/err" || fail "parallel-shards.sh ${options[*]} failed: $(cat "$tmp/err")"
  for k in 1 2 3 4; do [[ -s $out/shard-$k.json ]] || fail "no shard-$k.json"; done
  "$cli" compare "${options[@]}" --format json "$tree" >"$tmp/single.json" 2>/dev/null
  merged=$(sizes "$out/merged.json") single=$(sizes "$tmp/single.json")
  if [[ -z $sample ]]; then
    # A row per file and codec, and one for all files per codec.
    [[ $(wc -l <<<"$single") -eq $(((files + 1) * 2)) ]] || fail "the single run has not one row per file and codec"
  else
    [[ $(grep -c '"ratio"' <<<"$single") -eq 2 ]] || fail "the sampled run has no estimate per codec: $single"
  fi
  [[ $merged == "$single" ]] || fail "${options[*]}: merged shards differ from the single run (< merged, > single):"$'\n'"$(
    diff <(echo "$merged") <(echo "$single"))"
done
echo "4 shards merged equal the single run over $files files, and over a sample of them"
