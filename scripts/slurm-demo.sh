#!/usr/bin/env bash
# Starts a one-node Slurm in a temporary folder (its own munged with its own key and socket, a
# slurmctld and a slurmd on this host), runs examples/slurm-array.sbatch over a folder as an array
# of shards, merges them in a job that waits for the array, and checks the merge against one run of
# the whole folder: every row's file, codec and sizes the same. Then it stops what it started and
# removes the folder. The machine's own munge key, munged and Slurm (if any) are left alone.
# Exit 0 when the merge equals the single run, 77 (skipped) when not root or Slurm, munge or jq is
# missing (scripts/install-deps.sh --cluster installs them), 1 otherwise.
#
# Usage: scripts/slurm-demo.sh [--cli PATH] [--shards N] [--codecs LIST] [FOLDER]
#   --cli     the blockbench-cli to run (default build/bin/blockbench-cli, or $BLOCKBENCH_CLI)
#   --shards  the array's size (default 4); --codecs those measured (default lz4,zstd:1)
#   FOLDER    what to measure (default: a small tree of text, numbers and noise made here)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cli=${BLOCKBENCH_CLI:-$root/build/bin/blockbench-cli} shards=4 codecs=lz4,zstd:1 folder=
while [[ $# -gt 0 ]]; do
  case $1 in
    --cli) cli=$2; shift 2 ;;
    --shards) shards=$2; shift 2 ;;
    --codecs) codecs=$2; shift 2 ;;
    -h|--help) sed -n '10,13s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -*) echo "slurm-demo.sh: unknown option: $1" >&2; exit 2 ;;
    *) folder=$1; shift ;;
  esac
done
skip() { echo "slurm-demo.sh: skipped: $*" >&2; exit 77; }
fail() { echo "slurm-demo.sh: FAIL: $*" >&2; exit 1; }
now() { date +%s%N; }
elapsed() { local tenths=$((($(now) - $1) / 100000000)); echo "$((tenths / 10)).$((tenths % 10))"; }
say() { printf '[%5ss] %s\n' "$(elapsed "$t0")" "$*"; }

[[ $(id -u) -eq 0 ]] || skip "not root (slurmd runs jobs as their user and must be root)"
PATH=$PATH:/usr/sbin:/sbin
for tool in mungekey munged munge slurmctld slurmd sbatch squeue sinfo scancel jq; do
  command -v "$tool" >/dev/null || skip "$tool not installed (scripts/install-deps.sh --cluster)"
done
[[ $shards =~ ^[1-9][0-9]*$ ]] || fail "--shards wants a count, not '$shards'"
cli=$(realpath "$cli") && [[ -x $cli ]] || fail "no blockbench-cli at $cli (build it, or give --cli)"
if [[ -n $folder ]]; then
  folder=$(realpath "$folder") && [[ -d $folder ]] || fail "$folder is not a folder"
fi

t0=$(now)
tmp=$(mktemp -d /tmp/blockbench-slurm.XXXXXX)
daemons=()  # pids of what this script started, stopped last first
jobs_submitted=()
stop() {
  local status=$? pid i
  if [[ ${#jobs_submitted[@]} -gt 0 ]] && [[ -n $(squeue -h -o %i 2>/dev/null) ]]; then
    scancel "${jobs_submitted[@]}" 2>/dev/null || true
    for _ in {1..20}; do [[ -z $(squeue -h -o %i 2>/dev/null) ]] && break; sleep 0.5; done
  fi
  for ((i = ${#daemons[@]} - 1; i >= 0; i--)); do
    pid=${daemons[i]}
    kill "$pid" 2>/dev/null || continue
    for _ in {1..40}; do kill -0 "$pid" 2>/dev/null || break; sleep 0.25; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [[ $status -ne 0 && $status -ne 77 ]]; then
    # The daemons' last words, the jobs' first (a usage error's reason comes first).
    for log in "$tmp"/log/*; do
      [[ -s $log ]] || continue
      echo "--- $log"
      case $log in *.out) tail -n 20 "$log" ;; *) head -n 20 "$log" ;; esac
    done >&2
  fi
  rm -rf "$tmp"
  exit "$status"
}
trap stop EXIT
trap 'exit 130' INT TERM
# munged wants every folder above its socket open to all (searchable); its key stays 0600.
chmod 755 "$tmp"
mkdir -p "$tmp"/{etc,munge,state,spool,run,log,shards}

# A port nothing listens on, so that a Slurm already running here is not disturbed.
free_port() {
  local port
  for port in $(shuf -i 20000-60000 -n 100); do
    [[ $port == "${1:-}" ]] && continue
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
  done
  fail "no free port found"
}
wait_for() {  # SECONDS WHAT COMMAND...: until the command succeeds
  local seconds=$1 what=$2 tries
  shift 2
  for ((tries = seconds * 4; tries > 0; tries--)); do "$@" >/dev/null 2>&1 && return; sleep 0.25; done
  fail "$what not within $seconds s"
}

# munge: a key and a daemon of our own, its socket in the temporary folder.
socket=$tmp/munge/munge.socket
mungekey --create --keyfile "$tmp/munge/munge.key"
munged --foreground --socket "$socket" --key-file "$tmp/munge/munge.key" --pid-file "$tmp/run/munged.pid" \
  --log-file "$tmp/munge/munged.log" --seed-file "$tmp/munge/munged.seed" 2>"$tmp/log/munged.out" &
daemons+=($!)
wait_for 10 "munged answering" bash -c "munge -n -S '$socket' | unmunge -S '$socket'"

host=$(hostname -s)
ctld_port=$(free_port)
slurmd_port=$(free_port "$ctld_port")
export SLURM_CONF=$tmp/etc/slurm.conf
cat >"$SLURM_CONF" <<EOF
ClusterName=blockbench
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$tmp/state
SlurmdSpoolDir=$tmp/spool
SlurmctldPidFile=$tmp/run/slurmctld.pid
SlurmdPidFile=$tmp/run/slurmd.pid
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
MailProg=/bin/true
ReturnToService=2
DependencyParameters=kill_invalid_depend
SchedulerParameters=sched_min_interval=0
NodeName=$host NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=demo Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF
slurmctld -D -f "$SLURM_CONF" >"$tmp/log/slurmctld.out" 2>&1 &
daemons+=($!)
wait_for 20 "slurmctld answering" scontrol ping
slurmd -D -f "$SLURM_CONF" >"$tmp/log/slurmd.out" 2>&1 &
daemons+=($!)
node_idle() { [[ $(sinfo -h -n "$host" -o %T) == idle ]]; }
wait_for 60 "node $host idle" node_idle
say "munged, slurmctld and slurmd up; node $host idle (ports $ctld_port, $slurmd_port)"

if [[ -z $folder ]]; then
  folder=$tmp/tree
  mkdir -p "$folder"/{logs/old,numbers,noise,docs}
  for i in $(seq 1 8); do seq "$((i * 1000))" "$((i * 1500))" >"$folder/numbers/n$i.txt"; done
  for i in $(seq 1 6); do
    seq "$((i * 400))" | sed "s/.*/2026-12-0$i 10:00:& host$i service started request &/" >"$folder/logs/day$i.log"
  done
  for i in 1 2 3; do cp "$folder/logs/day$i.log" "$folder/logs/old/day$i.log"; done
  for i in 1 2 3 4; do head -c "$((i * 9000))" /dev/urandom >"$folder/noise/r$i.bin"; done
  cp "$root"/README.md "$root"/samples/*.json "$folder/docs/"
fi
files=$(find "$folder" -type f | wc -l)
options=(--time 0 --loops 1 --codecs "$codecs")

# The array and, after it, the merge: the flow examples/slurm-array.sbatch describes.
t1=$(now)
export BLOCKBENCH_CLI=$cli
out=$tmp/shards
array=$(sbatch --parsable --array=0-$((shards - 1)) --output="$tmp/log/task-%A_%a.log" --chdir="$tmp" \
  "$root/examples/slurm-array.sbatch" "$folder" "$out" "${options[@]}")
jobs_submitted+=("$array")
merge=$(sbatch --parsable --dependency=afterok:"$array" --output="$tmp/log/merge.log" --chdir="$tmp" \
  --job-name=blockbench-merge \
  --wrap="$(printf '%q ' "$cli") report --merge $out/shard-*.json --format json > $out/merged.json")
jobs_submitted+=("$merge")
say "submitted array job $array ($shards tasks over $files files of $folder) and merge job $merge"
queue_empty() { [[ -z $(squeue -h -o %i) ]]; }
wait_for 150 "jobs $array and $merge done" queue_empty
jobs_time=$(elapsed "$t1")
for ((k = 0; k < shards; k++)); do
  [[ -s $out/shard-$k.json ]] || fail "task $k wrote no shard (the logs follow)"
done
[[ -s $out/merged.json ]] || fail "the merge job wrote nothing"
say "array and merge done in ${jobs_time}s: $(cd "$out" && echo shard-*.json) -> merged.json"

t2=$(now)
"$cli" compare "${options[@]}" --format json "$folder" >"$tmp/single.json" 2>"$tmp/log/single.log"
say "single run over the whole folder in $(elapsed "$t2")s"

sizes() { jq -c '[.rows[] | [.file, .codec, .source_bytes, .compressed_bytes]] | sort' "$1"; }
merged=$(sizes "$out/merged.json") single=$(sizes "$tmp/single.json")
[[ $(jq length <<<"$single") -gt 0 ]] || fail "the single run has no rows"
if [[ $merged != "$single" ]]; then
  diff <(jq -c '.[]' <<<"$merged") <(jq -c '.[]' <<<"$single") | sed 's/^/  /' >&2 || true
  fail "the merged shards differ from the single run (< merged, > single)"
fi
jq -r '.rows[] | select(.all_files) | "  all files, \(.codec): \(.source_bytes) -> \(.compressed_bytes) bytes"' \
  "$out/merged.json"
say "merge of $shards shards equals the single run: $(jq length <<<"$single") rows, file, codec and sizes alike"
