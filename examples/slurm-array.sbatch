#!/usr/bin/env bash
# One task of a Slurm job array measuring FOLDER in shards: task i of an array of N writes the
# (i+1)-th of N parts to OUT/shard-i.json. blockbench-cli takes its part from the array's
# environment (--shard auto), so the array's size is the number of shards; FOLDER must be the same
# path on every node (a shared file system). blockbench-cli must be on the nodes' PATH, or named by
# BLOCKBENCH_CLI (sbatch passes the environment on).
#
# Usage: sbatch [--array=0-N-1] examples/slurm-array.sbatch FOLDER OUT [COMPARE OPTIONS...]
# Then merge once every task has succeeded, as a job that waits for the array:
#   job=$(sbatch --parsable --array=0-7 examples/slurm-array.sbatch /data/tree runs --codecs lz4,zstd:3)
#   sbatch --dependency=afterok:$job --output=runs/merge.log \
#     --wrap='blockbench-cli report --merge runs/shard-*.json --format json > runs/merged.json'
# (or run that report command by hand when squeue no longer lists the job). For speeds that can
# be compared between tasks, add --exclusive, so that no other task shares a task's node.
#SBATCH --job-name=blockbench-shards
#SBATCH --array=0-3
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --output=blockbench-%A_%a.log
set -euo pipefail

if [[ $# -lt 2 ]]; then
  echo "usage: sbatch [--array=0-N-1] slurm-array.sbatch FOLDER OUT [COMPARE OPTIONS...]" >&2
  exit 2
fi
folder=$1 out=$2
shift 2
cli=${BLOCKBENCH_CLI:-blockbench-cli}
mkdir -p "$out"
# Written aside and renamed when complete: a task that fails leaves no half shard, and the merge
# then names the shard as missing.
part=$out/.shard-$SLURM_ARRAY_TASK_ID.json.part
"$cli" compare --shard auto "$@" --format json "$folder" >"$part"
mv "$part" "$out/shard-$SLURM_ARRAY_TASK_ID.json"
