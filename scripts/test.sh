#!/usr/bin/env bash
# Sets up a fresh machine, builds with warnings as errors under AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test; then the Windows build (core, tools and editor) under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export XRECHNUNG_CONFORMANCE_DIR="${XRECHNUNG_CONFORMANCE_DIR:-$(cd .. && pwd)/shared/conformance}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# A compiler cache, where the machine has one, spares rebuilding what an earlier run built.
if command -v ccache >/dev/null 2>&1; then
    export CMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}"
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(pwd)}"
fi
cmake --preset asan >/dev/null
cmake --build --preset asan 2>&1 | tail -n 20
status=0
ctest --test-dir build/asan --output-on-failure -j2 || status=$?
# The same core, its tools and tests cross-compiled for Windows and run under Wine (XR_SKIP_WINDOWS=1 skips it).
if [ "${XR_SKIP_WINDOWS:-0}" != 1 ]; then
    bash scripts/test-windows.sh || status=1
fi
exit "$status"
