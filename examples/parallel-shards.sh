#!/usr/bin/env bash
# Measures FOLDER in N shards with GNU parallel over a list of hosts, then merges the shards into
# one run. Every host must see FOLDER at the same absolute path (a shared or copied tree) and have
# blockbench-cli on its PATH; each shard's JSON comes back over parallel's connection and is written
# here, so only this machine needs the output folder. The merge runs here too.
#
# Usage: examples/parallel-shards.sh [--hosts LIST] [--shards N] [--jobs J] [--out DIR] [--cli PATH]
#                                    FOLDER [COMPARE OPTIONS...]
#   --hosts   parallel's -S list: ':' is this machine (the default), 'host1,4/user@host2' others
#   --shards  how many parts (default 4); --jobs shards at a time on each host (default 1, so that
#             one shard's timing does not disturb another's; sizes are the same either way)
#   --out     where shard-K.json and merged.json go (default ./shards; it must hold no shard yet)
#   --cli     the program (default blockbench-cli, or $BLOCKBENCH_CLI)
# For example, here:     examples/parallel-shards.sh --shards 4 /usr/share/doc --codecs lz4,zstd:3
# and on three machines: examples/parallel-shards.sh --hosts a,b,c --shards 12 /data --sample 5%
set -euo pipefail

hosts=: shards=4 jobs=1 out=shards cli=${BLOCKBENCH_CLI:-blockbench-cli}
usage() { sed -n '7,13s/^# \{0,1\}//p' "$0" >&2; exit 2; }
while [[ $# -gt 0 ]]; do
  case $1 in
    --hosts) hosts=$2; shift 2 ;;
    --shards) shards=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --cli) cli=$2; shift 2 ;;
    -h|--help) usage ;;
    -*) echo "parallel-shards.sh: unknown option: $1" >&2; usage ;;
    *) break ;;
  esac
done
[[ $# -ge 1 ]] || usage
[[ $shards =~ ^[1-9][0-9]*$ ]] || { echo "parallel-shards.sh: --shards wants a count, not '$shards'" >&2; exit 2; }
folder=$1; shift
command -v parallel >/dev/null || { echo "parallel-shards.sh: GNU parallel is not installed" >&2; exit 1; }

mkdir -p "$out"
# Shards of an earlier run left here would be merged with this one's, or refused by the merge.
if compgen -G "$out/shard-*.json" >/dev/null; then
  echo "parallel-shards.sh: $out already holds shard files; give another --out or move them" >&2
  exit 1
fi

# --results keeps each job's standard output in shard-K here, wherever the job ran, its errors in
# shard-K.err (and parallel's own record in shard-K.seq); -q passes the words as they are to the
# remote shell. A name ending in .json would make parallel write its own JSON instead.
seq 1 "$shards" |
  parallel --will-cite --sshlogin "$hosts" --jobs "$jobs" --halt now,fail=1 --results "$out/shard-{}" \
    -q "$cli" compare --shard "{}/$shards" "$@" --format json "$folder" ||
  { cat "$out"/shard-*.err >&2; exit 1; }
# The shards' warnings and notices, each once: most (a busy machine, a link not followed) are
# the same in every shard.
for k in $(seq 1 "$shards"); do cat "$out/shard-$k.err"; done | awk '!seen[$0]++' >&2
for k in $(seq 1 "$shards"); do
  mv "$out/shard-$k" "$out/shard-$k.json"
  rm -f "$out/shard-$k.err" "$out/shard-$k.seq"
done
"$cli" report --merge "$out"/shard-*.json --format json >"$out/merged.json"
echo "merged $shards shards of $folder into $out/merged.json"
