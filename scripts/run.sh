#!/usr/bin/env bash
# Sets up a fresh machine, builds the command-line writer and generates the XRechnung of a sample order.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target xrechnung-cli >/dev/null

# The writer tidies the order's attachment folder and saves the settings again, so it works on a copy
# of the sample database, never on examples/ itself.
work=build/run-example
rm -rf "$work"
mkdir -p "$work"
cp -r examples/database "$work/database"
file=$(build/dev/tools/xrechnung-cli/xrechnung-cli --db "$work/database" --order examples/orders/order-1001.json)
echo "XRechnung of the sample order 1001 (examples/orders/order-1001.json):"
echo "  $(realpath "$file")"

kit="${XRECHNUNG_CONFORMANCE_DIR:-$(cd .. && pwd)/shared/conformance}"
if [ -x "$kit/validate" ]; then
    "$kit/validate" -q "$file" || true
fi
