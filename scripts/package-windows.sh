#!/usr/bin/env bash
# The Windows package: builds the programs in Release (through scripts/test-windows.sh, without its tests) and
# makes, in <build folder>/package (never in the sources):
# - xrechnung-<version>-win64.zip with xrechnung.exe, xrechnung-cli.exe, the Qt DLLs and plugins they need, Qt's
#   German texts, the compiler's runtime DLLs and a German read-me;
# - xrechnung-<version>-setup.exe, the installer of the same files (NSIS; scripts/make-windows-setup.sh).
# Then checks both (XR_PACKAGE_CHECK=0 skips that), each in a fresh Wine prefix: the zip unpacked into a folder whose
# name has an umlaut and a blank, where the editor started by a small Kalmora (kalmora-host, registered as
# Kalmora's installation) must show the order, and without Kalmora and with a broken plugin folder a German
# message; the installer by scripts/check-windows-setup.sh. XR_WINDOWS_BUILT=1: the Release programs are built
# already (scripts/test-windows.sh calls this script so).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD="${XR_WINDOWS_BUILD_DIR:-build/windows}"
stage() { printf '== %s (%ds)\n' "$1" "$SECONDS"; }

[ "${XR_WINDOWS_BUILT:-0}" = 1 ] || XR_WINDOWS_TESTS=0 bash scripts/test-windows.sh
BUILD="$(cd "$BUILD" && pwd)"
QT="$BUILD/qt6-mingw"
RELEASE="$BUILD/release"
[ -d "$QT" ] || { echo "the build in $BUILD has no Qt SDK: the package needs the editor"; exit 1; }
[ -f "$RELEASE/src/app/xrechnung.exe" ] || { echo "the Release programs are missing in $RELEASE"; exit 1; }
# The version from the project (CMakeLists.txt), in four parts for the installer's file properties.
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$RELEASE/CMakeCache.txt")"
file_version="$(sed -n 's/^XR_FILE_VERSION:INTERNAL=//p' "$RELEASE/CMakeCache.txt")"
name="xrechnung-$version-win64"
setup="xrechnung-$version-setup.exe"
OUT="$BUILD/package"
STAGE="$OUT/$name"

stage "assembling $name"
rm -rf "$STAGE" "$OUT/$name.zip" "$OUT/$setup"
mkdir -p "$STAGE/platforms" "$STAGE/styles" "$STAGE/imageformats" "$STAGE/translations"
strip=x86_64-w64-mingw32-strip
$strip -o "$STAGE/xrechnung.exe" "$RELEASE/src/app/xrechnung.exe"
$strip -o "$STAGE/xrechnung-cli.exe" "$RELEASE/tools/xrechnung-cli/xrechnung-cli.exe"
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

Einrichten: xrechnung-$version-setup.exe starten. Es richtet das Programm ohne
Administratorrechte für Ihr Benutzerkonto ein, in "%LOCALAPPDATA%\Programs\XRechnung" oder
einen Ordner Ihrer Wahl, mit dem Eintrag "XRechnung-Betrachter" im Startmenü und unter
"Öffnen mit" für XML- und PDF-Dateien; entfernt wird es unter "Apps & Features". Eine neue
Version wird ebenso über die alte eingerichtet; Ihre Einstellungen bleiben erhalten.
Oder aus dem Archiv xrechnung-$version-win64.zip: seinen Inhalt vollständig in einen Ordner
entpacken, zum Beispiel "C:\Programme\XRechnung".

Danach xrechnung.exe einmal aus Kalmora heraus starten (Kalmora muss dabei einen Auftrag
geöffnet haben). Ohne Kalmora und ohne Datei zeigt das Programm nur eine Meldung.

Empfangene E-Rechnungen (XRechnung in UBL oder CII, ZUGFeRD- und Factur-X-PDFs) zeigt der
XRechnung-Betrachter: im Startmenü, unter "Öffnen mit" oder mit "xrechnung.exe <Datei>".

xrechnung-cli.exe erzeugt eine XRechnung in der Eingabeaufforderung, aus einer Auftragsdatei
oder aus dem Kalmora, das es gestartet hat; "xrechnung-cli.exe" ohne Angaben zeigt den Aufruf.

Zum Programm gehören alle Dateien dieses Ordners: die Qt-Bibliotheken (Qt6*.dll), die
Laufzeitbibliotheken (lib*.dll), qt.conf und die Ordner platforms, styles, imageformats und
translations. Qt 6 steht unter der GNU LGPL Version 3. Das Programm enthält qpdf (Apache
License 2.0), zlib (zlib-Lizenz) und libjpeg-turbo; this software is based in part on the
work of the Independent JPEG Group. Die Lizenztexte stehen im Ordner lizenzen.
EOF
# The licences of the libraries linked into the programs (qpdf with zlib and libjpeg-turbo).
if [ -d "$BUILD/qpdf-mingw/share/doc" ]; then
    mkdir -p "$STAGE/lizenzen"
    cp -r "$BUILD/qpdf-mingw/share/doc/." "$STAGE/lizenzen/"
fi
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
stage "making $setup"
bash scripts/make-windows-setup.sh "$STAGE" "$version" "$file_version" "$OUT/$setup"
echo "installer: $OUT/$setup ($(du -h "$OUT/$setup" | cut -f1))"
[ "${XR_PACKAGE_CHECK:-1}" = 1 ] || exit 0

# --- the zip's check: a fresh Wine prefix of its own, the package in a folder with an umlaut and a blank
stage "checking the zip in a fresh Wine prefix"
source scripts/windows-checks.sh
CHECK="$OUT/check"
rm -rf "$CHECK"
fresh_wine_prefix "$CHECK/wineprefix"

C="$WINEPREFIX/drive_c"
target="$C/Program Files/XRechnung Prüfung"
mkdir -p "$target"
(cd "$target" && cmake -E tar xf "$OUT/$name.zip" && mv "$name"/* . && rmdir "$name")
program="C:\\Program Files\\XRechnung Prüfung\\xrechnung.exe"
# Kalmora: the small Kalmora as Kalmora.exe in its program folder (with the runtime DLLs it needs too), registered
# as Kalmora's installation; a database and an order.
mkdir -p "$C/Kalmora" "$C/Daten"
cp "$RELEASE/tools/kalmora-host/kalmora-host.exe" "$C/Kalmora/Kalmora.exe"
cp "$target"/lib*.dll "$C/Kalmora/"
cp -r examples/database "$C/Daten/Datenbank"
cp examples/orders/order-1001.json "$C/Daten/"
timeout 60 wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kalmora' /v InstallLocation \
    /d 'C:\Kalmora\' /f </dev/null >/dev/null 2>&1

status=0
expect_line "zip: order shown" '^LOADED ok$' 120 "$target" "$CHECK/order.log" 'C:\Kalmora\Kalmora.exe' \
    'C:\Daten\Datenbank' 'C:\Daten\order-1001.json' KMR-PACKAGE "$program" || status=1
expect_line "zip: without Kalmora" '^DIALOG ' 120 "$target" "$CHECK/alone.log" "$program" || status=1
mv "$target/platforms" "$target/platforms.weg"
expect_line "zip: without platform plugin" '^(DIALOG|STARTFEHLER) ' 60 "$target" "$CHECK/plugin.log" "$program" ||
    status=1
mv "$target/platforms.weg" "$target/platforms"
timeout 30 wineserver -k >/dev/null 2>&1 || true

# --- the installer's check, in a fresh prefix of its own
stage "checking $setup in a fresh Wine prefix"
timeout 1200 bash scripts/check-windows-setup.sh "$OUT/$setup" "$STAGE" "$RELEASE/tools/kalmora-host/kalmora-host.exe" \
    "$OUT/setup-check" || status=1
stage "done (exit $status)"
exit "$status"
