#!/usr/bin/env bash
# Checks the installer under Wine, in a fresh prefix in WORK:
#   check-windows-setup.sh <setup file> <package folder it was made of> <kalmora-host.exe> <work folder>
# "setup.exe /S" installs every file of the package, the Start menu entry and the keys of "Apps & Features" and
# "Öffnen mit" (another program's default for .pdf stays); the installed xrechnung-cli.exe writes a valid invoice of
# the sample order; the installed editor, started by a small Kalmora, shows the order; with an editor open the
# installer and the uninstaller refuse and change nothing; a newer installer (made here from the same files, one
# dropped, one added) replaces the program files and keeps what the user made in between (settings, UserMode.INI
# beside the program, mail accounts); "uninstall.exe /S" leaves no file and no key of ours, and what the user made;
# /D=<folder> installs into that folder.
# With XR_SCREENSHOT_DIR the installer's pages are photographed on Xvfb (another prefix).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/windows-checks.sh

[ $# -eq 4 ] || { echo "usage: $0 <setup file> <package folder> <kalmora-host.exe> <work folder>"; exit 2; }
SETUP="$(realpath "$1")"
STAGE="$(realpath "$2")"
HOST="$(realpath "$3")"
WORK="$4"
rm -rf "$WORK"
mkdir -p "$WORK"
WORK="$(cd "$WORK" && pwd)"
kit="${XRECHNUNG_CONFORMANCE_DIR:-$(cd .. && pwd)/shared/conformance}"

failures=0
fail() {
    echo "** setup check: $*"
    failures=$((failures + 1))
}
ok() { echo "setup check: $*"; }

fresh_wine_prefix "$WORK/wineprefix"
C="$WINEPREFIX/drive_c"
# Windows' folders of this prefix, as Windows and as Linux paths.
winfolder() { wine cmd /c echo "%$1%" </dev/null 2>/dev/null | tr -d '\r'; }
LOCALAPPDATA_W="$(winfolder LOCALAPPDATA)"
INST_W="$LOCALAPPDATA_W\\Programs\\XRechnung"
INST="$(winepath -u "$INST_W")"
INST="${INST%/}"
LINK="$(winepath -u "$(winfolder APPDATA)")/Microsoft/Windows/Start Menu/Programs/XRechnung-Betrachter.lnk"
TEMP_W="$(winfolder TEMP)"
UNINSTALL_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\XRechnung'
CLASSES='HKCU\Software\Classes'

# reg_value KEY NAME: the data of a value ("" for the default value); fails when the key or value is missing.
reg_value() {
    local key="$1" name="$2" out
    if [ -z "$name" ]; then
        out="$(wine reg query "$key" /ve </dev/null 2>/dev/null | tr -d '\r')" || return 1
        sed -n 's/^    (Default)    REG_[A-Z_]*    \{0,1\}//p' <<<"$out" | head -n 1
        grep -q '^    (Default)    REG_' <<<"$out"
    else
        out="$(wine reg query "$key" /v "$name" </dev/null 2>/dev/null | tr -d '\r')" || return 1
        grep -q "^    $name    REG_" <<<"$out" || return 1
        sed -n "s/^    $name    REG_[A-Z_]*    \{0,1\}//p" <<<"$out" | head -n 1
    fi
}
key_exists() { wine reg query "$1" </dev/null >/dev/null 2>&1; }
expect_value() { # KEY NAME EXPECTED
    local got
    if ! got="$(reg_value "$1" "$2")"; then
        fail "missing: $1 ${2:-(Default)}"
    elif [ "$got" != "$3" ]; then
        fail "$1 ${2:-(Default)} is '$got', not '$3'"
    fi
}

# Runs the installer or the uninstaller under Wine and gives its exit code.
run_setup() {
    local rc=0
    timeout 300 wine "$@" </dev/null >>"$WORK/setup.log" 2>&1 || rc=$?
    echo "$rc"
}

# Every file of the package FOLDER is installed, byte for byte.
check_files() {
    local folder="$1" missing=0
    while read -r f; do
        if ! cmp -s "$folder/$f" "$INST/$f"; then
            fail "not installed as packaged: $f"
            missing=1
        fi
    done < <(cd "$folder" && find . -type f -printf '%P\n')
    ((missing)) || ok "all $(cd "$folder" && find . -type f | wc -l) files of the package installed"
}

# The keys and the link of an installation of VERSION.
check_registered() {
    local version="$1" got
    expect_value "$UNINSTALL_KEY" DisplayName XRechnung
    expect_value "$UNINSTALL_KEY" DisplayVersion "$version"
    expect_value "$UNINSTALL_KEY" Publisher XRechnung
    expect_value "$UNINSTALL_KEY" DisplayIcon "$INST_W\\xrechnung.exe,0"
    expect_value "$UNINSTALL_KEY" InstallLocation "$INST_W"
    expect_value "$UNINSTALL_KEY" UninstallString "\"$INST_W\\uninstall.exe\""
    expect_value "$UNINSTALL_KEY" QuietUninstallString "\"$INST_W\\uninstall.exe\" /S"
    local size
    size="$(reg_value "$UNINSTALL_KEY" EstimatedSize || echo 0)"
    (($(printf '%d' "$size") > 10000)) || fail "EstimatedSize $size KB is too small for the package"
    for ext in .xml .pdf; do
        reg_value "$CLASSES\\$ext\\OpenWithProgids" XRechnung.Rechnung >/dev/null ||
            fail "not offered in \"Öffnen mit\" of $ext"
    done
    expect_value "$CLASSES\\XRechnung.Rechnung\\shell\\open\\command" "" "\"$INST_W\\xrechnung.exe\" \"%1\""
    # The default programs stay: another program's for .pdf, none of ours for .xml.
    expect_value "$CLASSES\\.pdf" "" Anderes.Dokument
    reg_value "$CLASSES\\.pdf\\OpenWithProgids" Anderes.Dokument >/dev/null || fail "another program's offer went"
    if got="$(reg_value "$CLASSES\\.xml" "")" && [ -n "$got" ] && [ "$got" != "(value not set)" ]; then
        fail "the default program of .xml was set: $got"
    fi
    if [ -f "$LINK" ] && strings -el "$LINK" | grep -qF "$INST_W\\xrechnung.exe"; then
        ok "Start menu entry XRechnung-Betrachter -> $INST_W\\xrechnung.exe"
    else
        fail "no Start menu entry $LINK to $INST_W\\xrechnung.exe"
    fi
    ok "keys of \"Apps & Features\" (version $version) and \"Öffnen mit\" checked"
}

# Another program owns .pdf: its default and its offer must outlive our install and uninstall.
wine reg add "$CLASSES\\.pdf" /ve /d Anderes.Dokument /f </dev/null >/dev/null 2>&1
wine reg add "$CLASSES\\.pdf\\OpenWithProgids" /v Anderes.Dokument /d "" /f </dev/null >/dev/null 2>&1

# --- install
version="$(basename "$SETUP" | sed -n 's/^xrechnung-\(.*\)-setup\.exe$/\1/p')"
# The installer's file properties carry the version.
file_version="$(strings -el "$SETUP" | grep -A1 -x FileVersion | sed -n 2p)"
if [[ "$file_version.0.0.0" == "$version".* ]] && strings -el "$SETUP" | grep -qx "XRechnung $version einrichten"; then
    ok "file properties of the installer: version $file_version"
else
    fail "the installer's file properties do not carry the version $version (FileVersion '$file_version')"
fi
rc="$(run_setup "$SETUP" /S)"
[ "$rc" = 0 ] || fail "setup.exe /S ended with $rc"
[ -f "$INST/uninstall.exe" ] || fail "no uninstaller in $INST"
check_files "$STAGE"
check_registered "$version"

# --- the installed xrechnung-cli.exe writes a valid invoice of the sample order
mkdir -p "$C/Daten"
cp -r examples/database "$C/Daten/Datenbank"
cp examples/orders/order-1001.json "$C/Daten/"
rc=0
(cd "$INST" && timeout 120 wine "$INST_W\\xrechnung-cli.exe" --db 'C:\Daten\Datenbank' \
    --order 'C:\Daten\order-1001.json' --prefix-length 0 --out 'C:\Daten\rechnung-1001.xml' </dev/null \
    >"$WORK/cli.log" 2>&1) || rc=$?
if [ "$rc" != 0 ] || [ ! -s "$C/Daten/rechnung-1001.xml" ]; then
    fail "xrechnung-cli.exe wrote no invoice (exit $rc): $(tr -d '\r' <"$WORK/cli.log" | tail -n 5)"
elif [ ! -x "$kit/validate" ]; then
    echo "** the conformance kit is missing ($kit): the invoice is not checked"
    [ "${CI:-}" != true ] || fail "no conformance kit"
elif "$kit/validate" -q "$C/Daten/rechnung-1001.xml" >"$WORK/validate.log" 2>&1; then
    ok "the installed xrechnung-cli.exe wrote a valid invoice"
else
    fail "the invoice of the installed xrechnung-cli.exe fails the conformance check: $(tail -n 5 "$WORK/validate.log")"
fi

# --- the installed editor started by Kalmora shows the order
mkdir -p "$C/Kalmora"
cp "$HOST" "$C/Kalmora/Kalmora.exe"
cp "$INST"/lib*.dll "$C/Kalmora/"
wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kalmora' /v InstallLocation /d 'C:\Kalmora\' \
    /f </dev/null >/dev/null 2>&1
kalmora=('C:\Kalmora\Kalmora.exe' 'C:\Daten\Datenbank' 'C:\Daten\order-1001.json' KMR-SETUP "$INST_W\\xrechnung.exe")
expect_line "setup check: the installed editor" '^LOADED ok$' 120 "$INST" "$WORK/editor.log" "${kalmora[@]}" ||
    fail "the installed editor did not show the order"

# --- an open editor: the installer and the uninstaller refuse and change nothing
: >"$WORK/open-editor.log"
(cd "$INST" && XR_TEST_EVENTS=1 timeout 300 wine "${kalmora[@]}" </dev/null >"$WORK/open-editor.log" 2>&1) &
editor=$!
for ((i = 0; i < 1200; i++)); do
    tr -d '\r' <"$WORK/open-editor.log" | grep -q '^LOADED ok$' && break
    kill -0 "$editor" 2>/dev/null || break
    sleep 0.1
done
if tr -d '\r' <"$WORK/open-editor.log" | grep -q '^LOADED ok$'; then
    touch -d '2001-01-01' "$INST/LIESMICH.txt"
    rc="$(run_setup "$SETUP" /S)"
    [ "$rc" != 0 ] || fail "setup.exe /S went on while the editor was open"
    rc="$(run_setup "$INST_W\\uninstall.exe" /S "_?=$INST_W")"
    [ "$rc" != 0 ] || fail "uninstall.exe /S went on while the editor was open"
    [ "$(stat -c %Y "$INST/LIESMICH.txt")" = "$(date -d '2001-01-01' +%s)" ] ||
        fail "a file was replaced while the editor was open"
    check_files "$STAGE"
    key_exists "$UNINSTALL_KEY" || fail "the uninstaller removed its key while the editor was open"
    ok "with the editor open the installer and the uninstaller refused (exit $rc)"
else
    fail "the editor for the open-editor check did not start: $(tr -d '\r' <"$WORK/open-editor.log" | tail -n 5)"
fi
end_editor
wait "$editor" 2>/dev/null || true

# --- what the user makes in between: settings below the database, UserMode.INI (the program's temporary folder,
# the order's folder, a seed beside the program), the mail accounts
TEMP="$(winepath -u "$TEMP_W")"
user_files=("$C/Daten/Datenbank/XRE.Files/self.setup.json" "$C/Daten/Datenbank/XRE.Files/1001/setup/UserMode.INI"
            "$C/Daten/Datenbank/EmailAccounts/all_accounts_km.txt" "${TEMP%/}/KMTempDir/UserMode.INI"
            "$INST/UserMode.INI")
for f in "${user_files[@]}"; do
    mkdir -p "$(dirname "$f")"
    printf '[MODE]\r\nGemacht=vom Benutzer %s\r\n' "$RANDOM" >>"$f"
done
md5sum "${user_files[@]}" >"$WORK/user-files.md5"
# A damaged program file that the update must replace.
printf 'beschädigt' >"$INST/LIESMICH.txt"

# --- a newer installer over it: the same files, one dropped, one added
NEWER="$WORK/package-newer"
cp -r "$STAGE" "$NEWER"
dropped="$(cd "$NEWER" && find . -mindepth 2 -type f -printf '%P\n' | LC_ALL=C sort | head -n 1)"
rm "$NEWER/$dropped"
printf 'neu\r\n' >"$NEWER/NEU.txt"
bash scripts/make-windows-setup.sh "$NEWER" 99.0 99.0.0.0 "$WORK/xrechnung-99.0-setup.exe" >"$WORK/makensis.log" ||
    fail "the newer installer could not be made: $(tail -n 5 "$WORK/makensis.log")"
rc="$(run_setup "$WORK/xrechnung-99.0-setup.exe" /S)"
[ "$rc" = 0 ] || fail "the newer setup.exe /S ended with $rc"
check_files "$NEWER"
[ ! -e "$INST/$dropped" ] || fail "the update left a file of the older version: $dropped"
check_registered 99.0
md5sum --quiet -c "$WORK/user-files.md5" || fail "the update changed what the user made"
ok "the update replaced the program files and kept what the user made"

# --- uninstall, as "Apps & Features" does it: the uninstaller copies itself away and returns at once
rc="$(run_setup "$INST_W\\uninstall.exe" /S)"
[ "$rc" = 0 ] || fail "uninstall.exe /S ended with $rc"
for ((i = 0; i < 600; i++)); do
    [ -e "$INST/uninstall.exe" ] || key_exists "$UNINSTALL_KEY" || break
    sleep 0.2
done
leftover="$(cd "$INST" 2>/dev/null && find . -mindepth 1 ! -name UserMode.INI -printf '%P\n' | head -n 5)"
[ -z "$leftover" ] || fail "the uninstaller left files of ours: $leftover"
[ ! -e "$LINK" ] || fail "the uninstaller left the Start menu entry"
md5sum --quiet -c "$WORK/user-files.md5" || fail "the uninstaller changed what the user made"
for key in "$UNINSTALL_KEY" "$CLASSES\\XRechnung.Rechnung" "$CLASSES\\Applications\\xrechnung.exe" "$CLASSES\\.xml"; do
    ! key_exists "$key" || fail "the uninstaller left the key $key"
done
! reg_value "$CLASSES\\.pdf\\OpenWithProgids" XRechnung.Rechnung >/dev/null ||
    fail "the uninstaller left the offer for .pdf"
expect_value "$CLASSES\\.pdf" "" Anderes.Dokument
reg_value "$CLASSES\\.pdf\\OpenWithProgids" Anderes.Dokument >/dev/null ||
    fail "the uninstaller removed another program's offer for .pdf"
# No key of ours anywhere in the user's or the machine's registry (written out when the server ends).
timeout 30 wineserver -k >/dev/null 2>&1 || true
timeout 60 wineserver -w || true
if grep -il 'xrechnung' "$WINEPREFIX"/user.reg "$WINEPREFIX"/system.reg >/dev/null; then
    fail "the registry still names XRechnung: $(grep -i 'xrechnung' "$WINEPREFIX"/user.reg "$WINEPREFIX"/system.reg |
        head -n 5)"
fi
ok "the uninstaller removed every file, link and key of ours and kept what the user made"

# --- /D chooses the folder (one with an umlaut; NSIS takes the rest of the command line after "/D=" unquoted, and
# Wine would quote an argument with blanks); the uninstaller run in place (_?=) waits until it has finished
timeout 30 wineserver -p </dev/null >/dev/null 2>&1 || true
other_w='C:\Programme_für_alle\XRechnung'
other="$(winepath -u "$other_w")"
other="${other%/}"
rc="$(run_setup "$SETUP" /S "/D=$other_w")"
[ "$rc" = 0 ] || fail "setup.exe /S /D=$other_w ended with $rc"
if cmp -s "$STAGE/xrechnung.exe" "$other/xrechnung.exe" && [ ! -e "$INST/xrechnung.exe" ]; then
    ok "/D=$other_w chose the folder"
else
    fail "/D=$other_w did not choose the folder"
fi
# (reg.exe writes the umlaut in the console's code page: any one or two bytes for it)
location="$(reg_value "$UNINSTALL_KEY" InstallLocation || true)"
LC_ALL=C grep -qx 'C:\\Programme_f.\{1,2\}r_alle\\XRechnung' <<<"$location" ||
    fail "InstallLocation is '$location', not '$other_w'"
rc="$(run_setup "$other_w\\uninstall.exe" /S "_?=$other_w")"
[ "$rc" = 0 ] || fail "uninstall.exe /S in $other_w ended with $rc"
rm -f "$other/uninstall.exe" # the uninstaller cannot remove itself while it runs in place
rmdir "$other" 2>/dev/null || fail "the uninstaller left files in $other_w: $(ls "$other" | head -n 5)"
! key_exists "$UNINSTALL_KEY" || fail "the uninstaller in $other_w left its key"

# --- the installer's pages, photographed on Xvfb (a prefix of its own with Wine's X11 driver)
if [ -n "${XR_SCREENSHOT_DIR:-}" ]; then
    bash scripts/photograph-windows-setup.sh "$SETUP" "$WORK/screens" "$XR_SCREENSHOT_DIR" ||
        fail "the installer's pages could not be photographed"
fi

if ((failures)); then
    echo "setup check: $failures failures"
    exit 1
fi
ok "passed"
