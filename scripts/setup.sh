#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks for building, testing and validating.
set -euo pipefail
packages=(cmake ninja-build g++ clang libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev sqlite3
          default-jre-headless libsaxonhe-java libxml2-utils
          qt6-base-dev qt6-base-dev-tools qt6-translations-l10n fonts-wine poppler-utils qpdf libqpdf-dev
          libpdfbox2-java libfontbox2-java libactivation-java libjaxb-api-java)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO=sudo
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
