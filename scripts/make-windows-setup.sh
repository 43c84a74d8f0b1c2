#!/usr/bin/env bash
# Makes the installer xrechnung-<version>-setup.exe with NSIS (makensis) from a package folder as
# scripts/package-windows.sh assembles it: every file of the folder is installed, and the uninstaller removes
# exactly these files.
#   make-windows-setup.sh <package folder> <version> <four-part file version> <setup file>
set -euo pipefail
cd "$(dirname "$0")/.."

[ $# -eq 4 ] || { echo "usage: $0 <package folder> <version> <file version> <setup file>"; exit 2; }
stage="$(cd "$1" && pwd)"
version="$2"
file_version="$3"
setup="$(cd "$(dirname "$4")" && pwd)/$(basename "$4")"
command -v makensis >/dev/null || { echo "makensis is missing (Debian package nsis)"; exit 1; }
[[ "$file_version" =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "not a four-part version: $file_version"; exit 2; }

lists="$(mktemp -d)"
trap 'rm -rf "$lists"' EXIT
# The File commands, folder by folder, and the Delete commands with the folders deepest first (RMDir removes a
# folder only when it is empty: what the user put there stays).
{
    while read -r dir; do
        rel="${dir#"$stage"}"
        echo "SetOutPath \"\$INSTDIR${rel//\//\\}\""
        find "$dir" -maxdepth 1 -type f -printf '%f\n' | LC_ALL=C sort | while read -r f; do
            echo "File \"$dir/$f\""
        done
    done < <(find "$stage" -type d | LC_ALL=C sort)
} >"$lists/files.nsh"
{
    find "$stage" -type f -printf '%P\n' | LC_ALL=C sort | while read -r f; do
        echo "Delete \"\$INSTDIR\\${f//\//\\}\""
    done
    find "$stage" -mindepth 1 -type d -printf '%P\n' | LC_ALL=C sort -r | while read -r d; do
        echo "RMDir \"\$INSTDIR\\${d//\//\\}\""
    done
} >"$lists/unfiles.nsh"

timeout 600 makensis -V2 -WX -INPUTCHARSET UTF8 -NOCD \
    -DXR_VERSION="$version" -DXR_FILE_VERSION="$file_version" -DXR_OUTFILE="$setup" \
    -DXR_ICON="$PWD/src/app/resources/xrechnung.ico" -DXR_FILES="$lists/files.nsh" -DXR_UNFILES="$lists/unfiles.nsh" \
    packaging/windows/xrechnung-setup.nsi
