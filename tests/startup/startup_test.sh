#!/usr/bin/env bash
# Snappy stays off both programs' start-up path: nothing they load before main() pulls in libsnappy
# (Debian's libblosc needs it, so Blosc is opened on first use too), and with a broken libsnappy.so.1
# first in the loader's search both programs start, list and --version answer, the Snappy row fails
# with the window's own code and every other row works.
# Usage: startup_test.sh CLI WINDOW|"" PROBE|"" LACKING_DIR UNLOADABLE_DIR
#   LACKING_DIR holds a libsnappy.so.1 without snappy_uncompress, UNLOADABLE_DIR one that cannot be
#   opened; WINDOW and PROBE are empty when the window is not built.
set -euo pipefail
cli=$1 window=$2 probe=$3 lacking=$4 unloadable=$5
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

programs=("$cli")
[[ -n $window ]] && programs+=("$window" "$probe")
for program in "${programs[@]}"; do
  loaded=$(LD_TRACE_LOADED_OBJECTS=1 "$program") || fail "$program: the loader cannot list its libraries"
  if grep -E 'libsnappy|libblosc' <<<"$loaded"; then fail "$(basename "$program") loads the libraries above at start-up"; fi
done

for i in $(seq 200); do echo "{\"id\": $i, \"name\": \"item\", \"ok\": true}"; done >"$tmp/in.json"
cd "$tmp"

# Runs a program with the stub in front and keeps its status, output and errors.
status=0 out= err=
with_stub() {
  status=0
  LD_LIBRARY_PATH=$stub "$@" >"$tmp/out" 2>"$tmp/err" || status=$?
  out=$(<"$tmp/out") err=$(<"$tmp/err")
}
expect() {  # expect STATUS WHAT TEXT...: the status, and each TEXT found in out or err (WHAT)
  local want=$1 where=$2 text
  shift 2
  [[ $status -eq $want ]] || fail "$case: status $status, not $want"$'\n'"out: $out"$'\n'"err: $err"
  for text; do
    [[ ${!where} == *"$text"* ]] || fail "$case: no \"$text\" in $where:"$'\n'"${!where}"$'\n'"err: $err"
  done
}

for kind in lacking unloadable; do
  if [[ $kind == lacking ]]; then
    stub=$lacking code=C06D007F snappy="libsnappy.so.1 has no function snappy_uncompress"
    blosc="libblosc.so.1 could not be opened: "  # libblosc binds every symbol when it is opened
    why="snappy_uncompress"
  else
    stub=$unloadable code=C06D007E snappy="libsnappy.so.1 could not be opened: "
    blosc="libblosc.so.1 could not be opened: " why="libblockbench_gone.so"
  fi

  case="$kind: blockbench-cli --version"
  with_stub "$cli" --version
  expect 0 out "blockbench-cli " $'\nzstd ' $'\nLZ4 ' $'\nSnappy not loaded: '"$snappy" \
    $'\nBlosc not loaded: '"$blosc" "$why"

  case="$kind: blockbench-cli list"
  with_stub "$cli" list
  expect 0 out $'\nzstd ' $'\nLZ4 ' $'\nblosc-lz4 ' "not loaded: $blosc"

  for row in LZO SynLZ LZ4 QuickLZ ZLib; do
    case="$kind: blockbench-cli run $row"
    with_stub "$cli" run -n 1 "$row" in.json
    expect 0 out "$row size: "
  done
  case="$kind: blockbench-cli run Snappy"
  with_stub "$cli" run -n 1 Snappy in.json
  expect 1 err "External exception $code" "$snappy"

  case="$kind: blockbench-cli compare"
  with_stub "$cli" compare --time 0.01 --loops 1 --codecs lz4 blosc-lz4 in.json
  expect 1 err "blosc-lz4" "Blosc is unavailable: $blosc" "$why"
  [[ $out == *"in.json"*" LZ4 "* ]] || fail "$case: no LZ4 row:"$'\n'"$out"

  if [[ -n $window ]]; then
    case="$kind: blockbench --version"
    with_stub "$window" --version
    expect 0 out "blockbench " $'\nQt ' $'\nzstd ' $'\nBlosc not loaded: '"$blosc"

    case="$kind: the window's six rows"
    with_stub "$probe" in.json
    expect 0 out "Snappy: error: External exception $code." \
      "LZO: LZO size: " "SynLZ: SynLZ size: " "LZ4: LZ4 size: " "QuickLZ: QuickLZ size: " "ZLib: ZLib size: "
  fi
done
echo "both programs start and work without a usable Snappy"
