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
file=$(build/dev/tools/xrechnung-cli/xrechnung-cli --db "$work/database" --order examples/orders/order-1001.json --prefix-length 0)
echo "XRechnung of the sample order 1001 (examples/orders/order-1001.json):"
echo "  $(realpath "$file")"

kit="${XRECHNUNG_CONFORMANCE_DIR:-$(cd .. && pwd)/shared/conformance}"
if [ -x "$kit/validate" ]; then
    "$kit/validate" -q "$file" || true
fi

# The same road with Kalmora in the loop: the Kalmora stand-in serves a fresh sample database with the final
# invoice 42 open and starts the generator, which finds its Kalmora, loads the order with the advance
# invoices that its info lines name, and writes the XRechnung with their billing references.
cmake --build --preset dev --target kalmora-sim >/dev/null
sim_work=$(mktemp -d)
trap 'rm -rf "$sim_work"' EXIT
sim=build/dev/tools/kalmora-sim/kalmora-sim
"$sim" init "$sim_work/database" >/dev/null
final=$(TMPDIR="$sim_work" "$sim" serve --db "$sim_work/database" --open 42 --pipe KMR-RUN-EXAMPLE \
            --launch "$(pwd)/build/dev/tools/xrechnung-cli/xrechnung-cli" --host | grep -v '^READY ')
mkdir -p "$work/final-invoice"
cp "$final" "$work/final-invoice/"
final="$(realpath "$work/final-invoice/$(basename "$final")")"
echo "XRechnung of the final invoice 42 from the Kalmora stand-in, with its billing references:"
echo "  $final"
grep -o '<cbc:ID>[^<]*' "$final" | head -n 1 | sed 's/<cbc:ID>/    invoice number /'
grep -A 3 '<cac:BillingReference>' "$final" | grep -o '<cbc:[A-Za-z]*>[^<]*' | sed 's/<cbc:/    /; s/>/ /'
if [ -x "$kit/validate" ]; then
    "$kit/validate" -q "$final" || true
fi

# With a display, the editor opens on the same final invoice: the stand-in serves a fresh sample database and
# launches xrechnung, which loads the order from it. Close the window (or generate) to end.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    if cmake --build --preset dev --target xrechnung >/dev/null 2>&1; then
        editor_work=$(mktemp -d)
        trap 'rm -rf "$sim_work" "$editor_work"' EXIT
        "$sim" init "$editor_work/database" >/dev/null
        echo "Opening the editor on the final invoice 42 (Kalmora stand-in, database $editor_work/database) ..."
        TMPDIR="$editor_work" "$sim" serve --db "$editor_work/database" --open 42 --pipe KMR-RUN-EDITOR \
            --launch "$(pwd)/build/dev/src/app/xrechnung" | grep -v '^READY ' || true
    else
        echo "The editor (xrechnung) could not be built here (Qt 6 missing?); the headless road above is the result."
    fi
else
    echo "No display: the editor window is not opened; the headless road above is the result."
fi
