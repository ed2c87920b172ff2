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
loops=1000
echo "No display found; running the SynLZ benchmark on medium.json from the command line ($loops loops)." >&2
echo "To use the window here, start it on a virtual screen (xvfb-run comes with the setup):" >&2
echo "  cd build/run && xvfb-run -a -s \"-screen 0 1024x768x24 -dpi 96\" ../bin/blockbench" >&2
exec ../bin/blockbench-cli run -n "$loops" SynLZ medium.json
