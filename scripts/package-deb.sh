#!/usr/bin/env bash
# Makes the Debian package blockbench_VERSION_ARCH.deb in the repository's top folder, from a
# Release build of its own in build-deb/. Install it with: apt install ./blockbench_*.deb
# JOBS (default 2) sets the build's parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
bash scripts/install-deps.sh

# Only what the package holds is built; the install step would otherwise build everything first.
cmake --preset default -B build-deb -DCMAKE_BUILD_TYPE=Release \
  -DBLOCKBENCH_TESTS=OFF -DBLOCKBENCH_BENCHMARKS=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
cmake --build build-deb -j "${JOBS:-2}" --target blockbench blockbench-cli quicklz

rm -rf build-deb/package
cpack --config build-deb/CPackConfig.cmake -G DEB -B build-deb/package
debs=(build-deb/package/blockbench_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "package-deb: expected one .deb in build-deb/package" >&2; exit 1; }
cp "${debs[0]}" "$top/"
echo "$top/$(basename "${debs[0]}")"
