#!/usr/bin/env bash
# The Windows package: builds (through scripts/test-windows.sh, without its tests) and makes
# xrechnung-<version>-win64.zip with xrechnung.exe, xrechnung-cli.exe, the Qt DLLs and plugins they need, Qt's
# German texts, the compiler's runtime DLLs and a German read-me, in <build folder>/package (never in the sources).
# Then checks it (XR_PACKAGE_CHECK=0 skips that): unpacked into a fresh Wine prefix, into a folder whose name has an
# umlaut and a blank, the editor is started by a small Kalmora (kalmora-host, registered as Kalmora's installation)
# and must show the order; started without Kalmora and with a broken plugin folder it must show a German message.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD="${XR_WINDOWS_BUILD_DIR:-build/windows}"
stage() { printf '== %s (%ds)\n' "$1" "$SECONDS"; }

XR_WINDOWS_TESTS=0 bash scripts/test-windows.sh
BUILD="$(cd "$BUILD" && pwd)"
QT="$BUILD/qt6-mingw"
[ -d "$QT" ] || { echo "the build in $BUILD has no Qt SDK: the package needs the editor"; exit 1; }
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")"
name="xrechnung-$version-win64"
OUT="$BUILD/package"
STAGE="$OUT/$name"

stage "assembling $name"
rm -rf "$STAGE" "$OUT/$name.zip"
mkdir -p "$STAGE/platforms" "$STAGE/styles" "$STAGE/imageformats" "$STAGE/translations"
strip=x86_64-w64-mingw32-strip
$strip -o "$STAGE/xrechnung.exe" "$BUILD/src/app/xrechnung.exe"
$strip -o "$STAGE/xrechnung-cli.exe" "$BUILD/tools/xrechnung-cli/xrechnung-cli.exe"
cp "$QT/bin/Qt6Core.dll" "$QT/bin/Qt6Gui.dll" "$QT/bin/Qt6Widgets.dll" "$STAGE/"
cp "$QT/plugins/platforms/qwindows.dll" "$STAGE/platforms/"
cp "$QT/plugins/styles/qwindowsvistastyle.dll" "$STAGE/styles/"
cp "$QT/plugins/imageformats/"{qgif,qico,qjpeg}.dll "$STAGE/imageformats/"
cp /usr/share/qt6/translations/qtbase_de.qm "$STAGE/translations/"
# The compiler's runtime (Debian's libstdc++-6.dll is unstripped, 23 MB).
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    $strip -o "$STAGE/$dll" "$(realpath "$(x86_64-w64-mingw32-g++-posix -print-file-name=$dll)")"
done
# Qt looks for its plugins and translations beside the program, not in the SDK's folders.
printf '[Paths]\r\nPrefix = .\r\nPlugins = .\r\nTranslations = translations\r\n' >"$STAGE/qt.conf"
# The read-me in Windows-1252 with CR LF, as Notepad shows it.
iconv -f UTF-8 -t WINDOWS-1252 <<EOF | sed 's/$/\r/' >"$STAGE/LIESMICH.txt"
XRechnung $version für Windows (64 Bit)

xrechnung.exe erstellt aus dem Auftrag, der in Kalmora geöffnet ist, eine XRechnung.
Kalmora startet das Programm mit seiner Schaltfläche "XRechnung"; beim ersten Laden eines
Auftrags trägt sich das Programm dort selbst als Schaltfläche ein.

Einrichten: den Inhalt dieses Archivs vollständig in einen Ordner entpacken, zum Beispiel
"C:\Programme\XRechnung", und xrechnung.exe einmal aus Kalmora heraus starten (Kalmora muss
dabei einen Auftrag geöffnet haben). Ohne Kalmora zeigt das Programm nur eine Meldung.

xrechnung-cli.exe erzeugt eine XRechnung in der Eingabeaufforderung, aus einer Auftragsdatei
oder aus dem Kalmora, das es gestartet hat; "xrechnung-cli.exe" ohne Angaben zeigt den Aufruf.

Zum Programm gehören alle Dateien dieses Ordners: die Qt-Bibliotheken (Qt6*.dll), die
Laufzeitbibliotheken (lib*.dll), qt.conf und die Ordner platforms, styles, imageformats und
translations. Qt 6 steht unter der GNU LGPL Version 3.
EOF
(cd "$OUT" && cmake -E tar cf "$name.zip" --format=zip "$name")
# Every DLL that a program or plugin of the package imports is in the package or part of Windows.
missing=0
while read -r dll; do
    lower="${dll,,}"
    [[ "$lower" != api-ms-win-* && "$lower" != ext-ms-* ]] || continue # API sets: names of parts of Windows
    if ! find "$STAGE" -iname "$dll" | grep -q . && [ ! -f "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/$lower" ]; then
        echo "** the package lacks $dll"
        missing=1
    fi
done < <(find "$STAGE" -iname '*.exe' -o -iname '*.dll' | xargs -d '\n' x86_64-w64-mingw32-objdump -p |
    sed -n 's/^\s*DLL Name: //p' | sort -u)
((missing == 0)) || exit 1
echo "package: $OUT/$name.zip ($(du -h "$OUT/$name.zip" | cut -f1))"
[ "${XR_PACKAGE_CHECK:-1}" = 1 ] || exit 0

# --- the check: a fresh Wine prefix of its own, the package in a folder with an umlaut and a blank
stage "checking the package in a fresh Wine prefix"
CHECK="$OUT/check"
export WINEPREFIX="$CHECK/wineprefix"
export WINEDEBUG=-all,err+module
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=C.UTF-8 # the umlaut of the folder's name reaches Wine's programs whole
unset DISPLAY WAYLAND_DISPLAY WINEPATH WINEQT_QPA_PLATFORM WINEQT_QPA_FONTDIR
timeout 30 wineserver -k >/dev/null 2>&1 || true
rm -rf "$CHECK"
mkdir -p "$CHECK"
trap 'timeout 30 wineserver -k >/dev/null 2>&1 || true' EXIT
# A first boot now and then ends with "could not load kernel32.dll" under load: once more afresh.
if ! timeout 300 wine wineboot -i </dev/null >/dev/null 2>&1; then
    timeout 30 wineserver -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
    timeout 300 wine wineboot -i </dev/null >/dev/null 2>&1
fi
# Wine's null graphics driver: real windows of the "windows" platform, without an X server.
timeout 120 wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
timeout 30 wineserver -k >/dev/null 2>&1 || true
timeout 60 wineserver -w
wineserver -p </dev/null >/dev/null 2>&1
timeout 120 wine cmd /c exit </dev/null >/dev/null 2>&1

C="$WINEPREFIX/drive_c"
target="$C/Program Files/XRechnung Prüfung"
mkdir -p "$target"
(cd "$target" && cmake -E tar xf "$OUT/$name.zip" && mv "$name"/* . && rmdir "$name")
program="C:\\Program Files\\XRechnung Prüfung\\xrechnung.exe"
# Kalmora: the small Kalmora as Kalmora.exe in its program folder (with the runtime DLLs it needs too), registered
# as Kalmora's installation; a database and an order.
mkdir -p "$C/Kalmora" "$C/Daten"
cp "$BUILD/tools/kalmora-host/kalmora-host.exe" "$C/Kalmora/Kalmora.exe"
cp "$target"/lib*.dll "$C/Kalmora/"
cp -r examples/database "$C/Daten/Datenbank"
cp examples/orders/order-1001.json "$C/Daten/"
timeout 60 wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kalmora' /v InstallLocation \
    /d 'C:\Kalmora\' /f </dev/null >/dev/null 2>&1

# Starts a program under Wine with the editor's event lines on; waits until a line matches EXPECT or the program
# ends (at most LIMIT seconds), then ends every program of the prefix. Fails with the program's output otherwise.
expect_line() {
    local what="$1" expect="$2" limit="$3"
    shift 3
    local log="$CHECK/$what.log"
    : >"$log"
    (cd "$target" && XR_TEST_EVENTS=1 timeout "$limit" wine "$@" </dev/null >"$log" 2>&1) &
    local runner=$!
    local found=1
    for ((i = 0; i < limit * 10; i++)); do
        if tr -d '\r' <"$log" | grep -qE "$expect"; then
            found=0
            break
        fi
        kill -0 "$runner" 2>/dev/null || break
        sleep 0.1
    done
    tr -d '\r' <"$log" | grep -qE "$expect" && found=0
    wine taskkill /f /im xrechnung.exe </dev/null >/dev/null 2>&1 || true
    wine taskkill /f /im Kalmora.exe </dev/null >/dev/null 2>&1 || true
    wait "$runner" 2>/dev/null || true
    if ((found != 0)); then
        echo "** package check: $what: no line matching '$expect'"
        tr -d '\r' <"$log" | tail -n 20
        return 1
    fi
    echo "package check: $what: $(tr -d '\r' <"$log" | grep -E "$expect" | head -n 1)"
}

status=0
expect_line "order shown" '^LOADED ok$' 120 'C:\Kalmora\Kalmora.exe' 'C:\Daten\Datenbank' 'C:\Daten\order-1001.json' \
    KMR-PACKAGE "$program" || status=1
expect_line "without Kalmora" '^DIALOG ' 120 "$program" || status=1
mv "$target/platforms" "$target/platforms.weg"
expect_line "without platform plugin" '^(DIALOG|STARTFEHLER) ' 60 "$program" || status=1
mv "$target/platforms.weg" "$target/platforms"
stage "done (exit $status)"
exit "$status"
