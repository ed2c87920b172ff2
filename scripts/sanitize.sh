#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (the asan preset) and
# runs the whole test suite there. Any sanitizer finding, leaks included, fails the run.
# Usage: scripts/sanitize.sh            (build folder: build-asan, or $BLOCKBENCH_ASAN_DIR)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BLOCKBENCH_ASAN_DIR:-$root/build-asan}
jobs=${BLOCKBENCH_JOBS:-2}
cd "$root"

# The options hold for the build too: listing the tests runs the test programs.
# Leaks in third-party code we cannot change (the toolkit, fontconfig) are suppressed by
# frame; findings in our own code never are.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:print_stacktrace=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/tests/hardening/lsan.supp:print_suppressions=0"
# LeakSanitizer stops the process when it cannot trace it (some containers forbid ptrace);
# then the run goes on without leak checking rather than failing on the tool.
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf 'int main(void) { return 0; }\n' >"$probe/p.c"
if gcc -fsanitize=address "$probe/p.c" -o "$probe/p" 2>/dev/null && ! "$probe/p" >/dev/null 2>&1; then
  echo "sanitize.sh: LeakSanitizer does not work here; leak checking off" >&2
  ASAN_OPTIONS=${ASAN_OPTIONS/detect_leaks=1/detect_leaks=0}
fi
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

cmake --preset asan -B "$build"
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 1200
