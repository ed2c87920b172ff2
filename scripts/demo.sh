#!/usr/bin/env bash
# The main job: installs what is missing, builds, and opens the window on the bundled sample
# (build/run/medium.json). Runs write their outputs into build/run, never into the sources.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target blockbench blockbench-cli
cd build/run
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec ../bin/blockbench
fi
# No screen to show a window on: run the same benchmark from the command line instead.
echo "No display found; running the SynLZ benchmark on medium.json from the command line." >&2
echo "To use the window here, start it on a virtual screen: (cd build/run && xvfb-run -a ../bin/blockbench)" >&2
exec ../bin/blockbench-cli run -n 1000 SynLZ medium.json
