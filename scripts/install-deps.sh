#!/usr/bin/env bash
# Installs, from Debian's archive, whatever the build, the program, the tests and the
# benchmarks need and the machine lacks. Idempotent and quiet when everything is present.
# Usage: scripts/install-deps.sh [--fuzz] [--browser] [--cluster]
#   --fuzz adds clang and its sanitizer runtime; --browser adds Chromium, which the test of the HTML
#   page opens headless (without it that test is skipped, saying why); --cluster adds GNU parallel,
#   Slurm and munge, and jq, for the tests of shards run by parallel and by a one-node Slurm
#   (skipped without them).
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config make
  qt6-base-dev qt6-qpa-plugins libgl-dev fonts-dejavu-core
  liblz4-dev zlib1g-dev libsnappy1v5 libsnappy-dev
  libzstd-dev libdeflate-dev libbrotli-dev liblzma-dev libbz2-dev qt6-charts-dev libqt6opengl6-dev qt6-svg-dev
  libisal-dev libzopfli-dev liblzf-dev libblosc-dev nlohmann-json3-dev libboost-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  iso-codes time xvfb xauth
  zstd lz4 stress-ng
  desktop-file-utils dpkg-dev file man-db
)
for option in "$@"; do
  case $option in
    --fuzz) packages+=(clang libclang-rt-14-dev llvm) ;;
    --browser) packages+=(chromium) ;;
    --cluster) packages+=(parallel slurm-wlm munge jq) ;;
    *) echo "install-deps.sh: unknown option: $option" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -qx installed; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
