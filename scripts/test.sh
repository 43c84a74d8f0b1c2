#!/usr/bin/env bash
# Sets up a fresh machine, builds with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export XRECHNUNG_CONFORMANCE_DIR="${XRECHNUNG_CONFORMANCE_DIR:-$(cd .. && pwd)/shared/conformance}"
cmake --preset dev >/dev/null
cmake --build --preset dev 2>&1 | tail -n 20
ctest --test-dir build/dev --output-on-failure -j2
