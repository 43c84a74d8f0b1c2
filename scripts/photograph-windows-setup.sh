#!/usr/bin/env bash
# Photographs the pages of the installer and the uninstaller as a user sees them: Wine's X11 driver on Xvfb, in a
# fresh prefix in WORK, the pages walked with the Enter key (xvfb, xauth, xdotool and imagemagick).
#   photograph-windows-setup.sh <setup file> <work folder> <picture folder>
# Writes setup-1-willkommen.png ... setup-6-entfernt.png into the picture folder.
set -euo pipefail
cd "$(dirname "$0")/.."

[ $# -eq 3 ] || { echo "usage: $0 <setup file> <work folder> <picture folder>"; exit 2; }
for tool in xvfb-run xdotool import; do
    command -v "$tool" >/dev/null || { echo "photographs need $tool (xvfb, xauth, xdotool, imagemagick)"; exit 1; }
done
SETUP="$(realpath "$1")"
mkdir -p "$2" "$3"
WORK="$(cd "$2" && pwd)"
PICTURES="$(cd "$3" && pwd)"

if [ -z "${XR_PHOTOGRAPH_DISPLAY:-}" ]; then
    # Once more inside a fresh X server.
    XR_PHOTOGRAPH_DISPLAY=1 exec timeout 600 xvfb-run -a -s '-screen 0 1024x768x24' bash "$0" "$@"
fi

export WINEPREFIX="$WORK/wineprefix-x11"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export LANG=C.UTF-8
timeout 30 wineserver -k >/dev/null 2>&1 || true
rm -rf "$WINEPREFIX"
trap 'timeout 30 wineserver -k >/dev/null 2>&1 || true' EXIT
timeout 300 wine wineboot -i </dev/null >/dev/null 2>&1

# Waits for a window whose title matches PATTERN, photographs the screen as NAME and presses Enter in it.
shoot_and_enter() {
    local pattern="$1" name="$2" window
    window="$(timeout 60 xdotool search --sync --onlyvisible --name "$pattern" | head -n 1)"
    sleep "${3:-2}"
    import -window "$window" "$PICTURES/$name.png"
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool key --window "$window" Return
}

wine "$SETUP" </dev/null >/dev/null 2>&1 &
setup=$!
shoot_and_enter 'einrichten' setup-1-willkommen
shoot_and_enter 'einrichten' setup-2-ordner
shoot_and_enter 'einrichten' setup-3-fertig 5
wait "$setup" || true

uninstaller="$(wine cmd /c echo '%LOCALAPPDATA%\Programs\XRechnung\uninstall.exe' </dev/null 2>/dev/null | tr -d '\r')"
wine "$uninstaller" </dev/null >/dev/null 2>&1 &
shoot_and_enter 'entfernen' setup-4-entfernen
shoot_and_enter 'entfernen' setup-5-entfernt 5
sleep 2
ls "$PICTURES"/setup-*.png
