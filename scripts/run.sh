#!/usr/bin/env bash
# Sets up a fresh machine, builds, and generates the XRechnung of a sample order.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset dev >/dev/null
cmake --build --preset dev >/dev/null
echo "The XRechnung writer is not there yet: the build of the core libraries succeeded."
