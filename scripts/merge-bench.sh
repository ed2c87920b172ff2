#!/usr/bin/env bash
# How long report --merge takes over many shards, and its peak memory: the shards are written here
# as compare --shard K/N --sample writes them (whole files sampled, three codecs, each row with its
# units), not measured, so the script takes seconds. Memory should follow the rows, not the files:
# the same rows as 1,000 small shards and as 10 large ones take about the same peak.
# Usage: scripts/merge-bench.sh [path/to/blockbench-cli]   (default: build/bin/blockbench-cli; needs GNU time)
# Environment: SHARDS (1000), FILES (files per shard: 10).
set -euo pipefail
cli=${1:-build/bin/blockbench-cli}
shards=${SHARDS:-1000}
files=${FILES:-10}
work=$(mktemp -d "${TMPDIR:-/tmp}/blockbench-merge.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Shard k of n with f files, each file's size and compressed sizes made up from its number.
write_shards() {
    local n=$1 f=$2 dir=$3
    mkdir -p "$dir"
    awk -v n="$n" -v f="$f" -v dir="$dir" 'BEGIN {
        split(".a .b .c", ext, " ")
        split("zstd:3 lz4:1 zlib:6", codec, " "); split("3 1 6", level, " ")
        rounds = "[0.00101, 0.00102, 0.00103, 0.00101, 0.00104, 0.00102, 0.00101, 0.00103, 0.00102, 0.00101, 0.00105, 0.00102]"
        phase = "{\"clock\": \"wall\", \"median_seconds\": 1.02000000000e-03, \"wall_seconds\": 1.02000000000e-03, " \
                "\"cpu_seconds\": 1.02000000000e-03, \"fastest_seconds\": 1.01000000000e-03, " \
                "\"p10_seconds\": 1.01000000000e-03, \"p90_seconds\": 1.04000000000e-03, \"iterations\": 40, " \
                "\"round_count\": 12, \"rounds\": {\"wall\": " rounds ", \"cpu\": " rounds "}}"
        for (k = 1; k <= n; ++k) {
            out = sprintf("%s/shard%04d.json", dir, k)
            delete sfiles; delete sbytes
            for (i = 0; i < f; ++i) {
                id = (k - 1) * f + i; s = id % 3
                bytes[i] = 1000 + (id * 7919) % 50000; stratum[i] = s
                sfiles[s]++; sbytes[s] += bytes[i]
            }
            printf "{\n  \"schema\": 3,\n  \"run\": {\"date\": \"2026-12-18T10:00:00Z\", \"command_line\": \"blockbench-cli compare\", " \
                   "\"time_seconds\": 1, \"loops\": 1, \"pin_cpu\": null, \"sample\": {\"rate\": 0.05, \"seed\": 1, " \
                   "\"strata_by\": \"extension\", \"strata\": [", k > out
            for (s = 0; s < 3; ++s)
                printf "%s{\"name\": \"%s\", \"files\": %d, \"bytes\": %d}", (s ? ", " : ""), ext[s + 1], sfiles[s] * 20, sbytes[s] * 20 > out
            printf "]}, \"shard\": {\"k\": %d, \"n\": %d}},\n  \"machine\": {\"cpu\": \"Bench CPU\", \"cores\": 2, " \
                   "\"governor\": \"performance\", \"kernel\": \"Linux\", \"compiler\": \"g++\", \"load_average\": 0.00},\n" \
                   "  \"libraries\": {},\n  \"rows\": [", k, n > out
            first = 1
            for (i = 0; i < f; ++i)
                for (c = 1; c <= 3; ++c) {
                    z = int(bytes[i] * (c + stratum[i]) / 7)
                    printf "%s\n    {\"file\": \"tree/d%d/f%d%s\", \"codec\": \"%s\", \"level\": %s, \"block_size\": 0, " \
                           "\"threads\": 1, \"source_bytes\": %d, \"compressed_bytes\": %d, \"verified\": true, " \
                           "\"compress\": %s, \"decompress\": %s, \"units\": {\"stratum\": [%d], \"source\": [%d], " \
                           "\"compressed\": [%d]}}", (first ? "" : ","), k, i, ext[stratum[i] + 1], codec[c], level[c],
                           bytes[i], z, phase, phase, stratum[i], bytes[i], z > out
                    first = 0
                }
            printf "\n  ]\n}\n" > out
            close(out)
        }
    }'
}

# Seconds and peak resident set of one merge, from GNU time -v; the merged run itself dropped.
merge() {
    local label=$1 dir=$2
    /usr/bin/time -v "$cli" report --merge --format json "$dir"/shard*.json >"$work/merged.json" 2>"$work/time" ||
        { cat "$work/time" >&2; exit 1; }
    local seconds kb
    seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + p[i]; print s }' "$work/time")
    kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time")
    printf '%-36s %6.2f s %6d MB peak RSS  (%d KB of shards, %d KB merged)\n' "$label" "$seconds" $((kb / 1024)) \
        "$(du -sk "$dir" | cut -f1)" "$(du -sk "$work/merged.json" | cut -f1)"
}

rows=$((shards * files))
write_shards "$shards" "$files" "$work/many"
merge "$shards shards of $files files" "$work/many"
write_shards 10 $((rows / 10)) "$work/few"
merge "10 shards of $((rows / 10)) files" "$work/few"
