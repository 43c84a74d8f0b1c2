#!/usr/bin/env bash
# Photographs the pages of the installer and the uninstaller as a user sees them: Wine's X11 driver on Xvfb, in a
# fresh prefix in WORK, the pages walked with the Enter key (xvfb, xauth, xdotool and imagemagick).
#   photograph-windows-setup.sh <setup file> <work folder> <picture folder>
# Writes setup-1-willkommen.png ... setup-6-editor-offen.png into the picture folder.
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

# The window whose title matches PATTERN (the newest one), once it shows.
window_of() { timeout 60 xdotool search --sync --onlyvisible --name "$1" | tail -n 1; }
# Waits until the window's picture stays the same for a second (a page has finished drawing or working, at most
# LIMIT seconds), then saves it as NAME.
shoot() {
    local window="$1" name="$2" limit="${3:-30}" last="" now
    for ((i = 0; i < limit * 2; i++)); do
        sleep 0.5
        now="$(import -window "$window" rgb:- 2>/dev/null | md5sum)"
        [ "$now" != "$last" ] || break
        last="$now"
    done
    import -window "$window" "$PICTURES/$name.png"
}
enter() {
    xdotool windowfocus --sync "$1" 2>/dev/null || true
    xdotool key --window "$1" Return
}
installed="$(wine cmd /c echo '%LOCALAPPDATA%\Programs\XRechnung' </dev/null 2>/dev/null | tr -d '\r')"
uninstaller="$(winepath -u "$installed\uninstall.exe")"

wine "$SETUP" </dev/null >/dev/null 2>&1 &
setup=$!
window="$(window_of 'einrichten')"
shoot "$window" setup-1-willkommen
enter "$window"
shoot "$window" setup-2-ordner
enter "$window"
# The finish page follows the installation (the uninstaller is written at its end).
for ((i = 0; i < 600; i++)); do [ ! -e "$uninstaller" ] || break; sleep 0.2; done
shoot "$window" setup-3-fertig 60
enter "$window"
wait "$setup" || true

wine "$installed\uninstall.exe" </dev/null >/dev/null 2>&1 &
window="$(window_of 'entfernen')"
shoot "$window" setup-4-entfernen
enter "$window"
for ((i = 0; i < 600; i++)); do [ -e "$uninstaller" ] || break; sleep 0.2; done
shoot "$window" setup-5-entfernt 60
enter "$window"
sleep 2

# Once more installed, with an editor open (started without Kalmora, its window stays): the uninstaller asks for it
# to be closed.
timeout 300 wine "$SETUP" /S </dev/null >/dev/null 2>&1
wine "$installed\xrechnung.exe" </dev/null >/dev/null 2>&1 &
timeout 60 xdotool search --sync --onlyvisible --name '^XRechnung' >/dev/null
sleep 5
wine "$installed\uninstall.exe" </dev/null >/dev/null 2>&1 &
window="$(window_of 'entfernen')"
sleep 2
enter "$window"
sleep 5
import -window root "$PICTURES/setup-6-editor-offen.png"
ls "$PICTURES"/setup-*.png
