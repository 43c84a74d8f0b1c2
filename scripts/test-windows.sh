#!/usr/bin/env bash
# Windows build: cross-compiles the core, xrechnung-cli and the editor xrechnung.exe with mingw-w64 against the Qt
# SDK for mingw, and runs the GoogleTest programs and the QTest suites under Wine, headless.
# Installs what is missing (Debian 12), unpacks the Qt SDK ($XR_QT_MINGW_SDK, by default the one in
# ../shared/qt6-mingw) into the build folder, builds in build/windows (or $XR_WINDOWS_BUILD_DIR) with a private
# Wine prefix inside it, and exits non-zero when the build or a test fails. Without the SDK only the core is built,
# except under CI=true, where a missing SDK fails. With the SDK it then builds the programs that users get in Release
# (build/windows/release) and makes and checks the package and its installer (scripts/package-windows.sh;
# XR_WINDOWS_PACKAGE=0 leaves that out). Every stage has a time limit.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD="${XR_WINDOWS_BUILD_DIR:-build/windows}"
JOBS="${XR_WINDOWS_JOBS:-2}"
SDK="${XR_QT_MINGW_SDK:-../shared/qt6-mingw/qt6-mingw-6.4.2-x86_64-w64-mingw32.tar.xz}"
SDK_SHA256="555eab312485254d2bdca09b0816c21e8b95ecaea21409ea2a502af0282baec7"

stage() { printf '== %s (%ds)\n' "$1" "$SECONDS"; }

# --- packages: the cross compiler (posix thread model), Wine without its desktop recommends, googletest sources
# and for the editor Qt's host tools (moc, rcc, uic of the SDK's version), xz, Wine's Tahoma and Qt's German texts;
# for the package NSIS (makensis)
packages=(g++-mingw-w64-x86-64-posix wine wine64 cmake ninja-build googletest qt6-base-dev-tools xz-utils fonts-wine
          fonts-dejavu-core qt6-translations-l10n nsis)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    stage "installing ${missing[*]}"
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO=sudo
    export DEBIAN_FRONTEND=noninteractive
    timeout 900 $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
    timeout 1800 $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" \
        >/dev/null
fi

# --- Wine: private prefix, no display, quiet except for a DLL that cannot be loaded
mkdir -p "$BUILD"
BUILD="$(cd "$BUILD" && pwd)"
export WINEPREFIX="$BUILD/wineprefix"
export WINEDEBUG=-all,err+module
export WINEDLLOVERRIDES="mscoree,mshtml=" # no Mono/Gecko installer
unset DISPLAY WAYLAND_DISPLAY
# Ends every Wine process of this prefix (and only of it), also when a stage fails or times out.
trap 'timeout 30 wineserver -k >/dev/null 2>&1 || true' EXIT
timeout 30 wineserver -k >/dev/null 2>&1 || true # a server left behind by an earlier run of this prefix
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    stage "creating the Wine prefix"
    # A first boot now and then ends with "could not load kernel32.dll" (exit 53) under load: once more afresh.
    if ! timeout 300 wine wineboot -i </dev/null >/dev/null 2>&1; then
        timeout 30 wineserver -k >/dev/null 2>&1 || true
        rm -rf "$WINEPREFIX"
        timeout 300 wine wineboot -i </dev/null >/dev/null 2>&1
    fi
fi
# The "null" graphics driver: hidden top-level windows, EnumWindows, FindWindow and WM_COPYDATA between
# processes work as on Windows without an X server. A session reads it when it starts, so the server that set it
# is ended (and waited for) below.
if ! grep -q '"Graphics"="null"' "$WINEPREFIX/user.reg" 2>/dev/null; then
    stage "selecting Wine's null graphics driver"
    timeout 120 wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
    timeout 30 wineserver -k >/dev/null 2>&1 || true
fi
timeout 60 wineserver -w # until the prefix's current server has ended
# One persistent wineserver and a warm-up run, both detached from this script's output: otherwise every test
# waits for a wineserver that holds ctest's pipe, or a Wine service holds it forever.
wineserver -p </dev/null >/dev/null 2>&1
timeout 120 wine cmd /c exit </dev/null >/dev/null 2>&1

# --- the Qt SDK for mingw, unpacked once into the build folder (again when the archive changes)
QT=""
if [ -f "$SDK" ]; then
    QT="$BUILD/qt6-mingw"
    stamp="$(stat -c '%s %Y' "$SDK") $SDK_SHA256"
    if [ "$(cat "$QT/.unpacked" 2>/dev/null)" != "$stamp" ]; then
        stage "unpacking the Qt SDK"
        echo "$SDK_SHA256  $SDK" | sha256sum -c --quiet - || { echo "the Qt SDK $SDK is damaged"; exit 1; }
        rm -rf "$QT"
        timeout 300 tar -xJf "$SDK" -C "$BUILD"
        echo "$stamp" >"$QT/.unpacked"
    fi
elif [ "${CI:-}" = true ]; then
    echo "the Qt SDK for mingw is missing: $SDK (XR_QT_MINGW_SDK)"
    exit 1
else
    echo "** the Qt SDK for mingw is missing ($SDK): building the core only, without the editor"
fi

# --- qpdf for mingw (static), unpacked once into the build folder (again when the archive changes)
QPDF_SDK="${XR_QPDF_MINGW_SDK:-../shared/qpdf-mingw/qpdf-mingw-11.3.0-x86_64-w64-mingw32.tar.xz}"
QPDF_SHA256="d34ead6ae2ec9428de1fba13a6dec68cde06f97181161e16a1e2fb2e47694dd2"
QPDF=""
if [ -f "$QPDF_SDK" ]; then
    QPDF="$BUILD/qpdf-mingw"
    stamp="$(stat -c '%s %Y' "$QPDF_SDK") $QPDF_SHA256"
    if [ "$(cat "$QPDF/.unpacked" 2>/dev/null)" != "$stamp" ]; then
        stage "unpacking qpdf for mingw"
        echo "$QPDF_SHA256  $QPDF_SDK" | sha256sum -c --quiet - || { echo "qpdf for mingw $QPDF_SDK is damaged"; exit 1; }
        rm -rf "$QPDF"
        timeout 300 tar -xJf "$QPDF_SDK" -C "$BUILD"
        echo "$stamp" >"$QPDF/.unpacked"
    fi
elif [ "${CI:-}" = true ]; then
    echo "qpdf for mingw is missing: $QPDF_SDK (XR_QPDF_MINGW_SDK)"
    exit 1
else
    echo "** qpdf for mingw is missing ($QPDF_SDK): building without hybrid PDFs"
fi

# --- configure and build (the core libraries, xrechnung-cli, the GoogleTest programs; with Qt the editor and its
# QTest suites). A folder configured the other way (with or without Qt) is configured afresh.
configure=(--preset windows)
if [ -n "$QT" ]; then
    # Qt's toolchain file finds the SDK where it was unpacked and chain-loads ours; the programs share the
    # compiler's runtime DLLs with Qt's.
    configure+=(-DCMAKE_TOOLCHAIN_FILE="$QT/lib/cmake/Qt6/qt.toolchain.cmake"
                -DQT_CHAINLOAD_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake"
                -DXR_MINGW_SHARED_RUNTIME=ON -DXR_BUILD_GUI=ON)
    wanted="$QT/lib/cmake/Qt6/qt.toolchain.cmake"
else
    configure+=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DXR_BUILD_GUI=OFF)
    wanted="$PWD/cmake/mingw-w64-x86_64.cmake"
fi
if [ -n "$QPDF" ]; then
    configure+=(-Dqpdf_DIR="$QPDF/lib/cmake/qpdf" -DXR_BUILD_HYBRID_PDF=ON)
else
    configure+=(-DXR_BUILD_HYBRID_PDF=OFF)
fi
# A compiler cache, where the machine has one, spares rebuilding what an earlier run built.
if command -v ccache >/dev/null 2>&1; then
    configure+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(pwd)}"
fi
# Configures FOLDER with the arguments above and ARGS; a folder configured the other way is configured afresh.
configure_in() {
    local folder="$1"
    shift
    if [ -f "$folder/CMakeCache.txt" ] && ! grep -qxF "CMAKE_TOOLCHAIN_FILE:FILEPATH=$wanted" "$folder/CMakeCache.txt" &&
        ! grep -qxF "CMAKE_TOOLCHAIN_FILE:UNINITIALIZED=$wanted" "$folder/CMakeCache.txt"; then
        rm -rf "$folder/CMakeCache.txt" "$folder/CMakeFiles"
    fi
    timeout 300 cmake "${configure[@]}" -B "$folder" "$@" >/dev/null
}
# The programs of the package in Release, in a folder of their own: the editor, xrechnung-cli and the small
# Kalmora that the package's checks start it with; no tests, and warnings do not stop the build (the tests' build
# above checks them).
build_release() {
    stage "building the programs in Release"
    configure_in "$BUILD/release" -DCMAKE_BUILD_TYPE=Release -DXR_BUILD_TESTS=OFF -DXR_WERROR=OFF &&
        timeout 3600 cmake --build "$BUILD/release" -j"$JOBS" --target xrechnung xrechnung-cli kalmora-host
}
# XR_WINDOWS_TESTS=0 (scripts/package-windows.sh): only the Release programs.
if [ "${XR_WINDOWS_TESTS:-1}" = 0 ]; then
    [ -n "$QT" ] || { echo "the package needs the editor: the Qt SDK for mingw is missing ($SDK)"; exit 1; }
    build_release
    stage "built"
    exit 0
fi
stage "configuring"
configure_in "$BUILD"
stage "building"
timeout 3600 cmake --build "$BUILD" -j"$JOBS"

# Where Wine finds the DLLs of Qt and of the compiler's runtime (Wine passes no PATH; WINEPATH is Windows paths).
if [ -n "$QT" ]; then
    runtime=()
    for dll in libstdc++-6.dll libwinpthread-1.dll; do
        runtime+=("$(dirname "$(realpath "$(x86_64-w64-mingw32-g++-posix -print-file-name=$dll)")")")
    done
    WINEPATH="$(winepath -w "$QT/bin");$(winepath -w "${runtime[0]}");$(winepath -w "${runtime[1]}")"
    export WINEPATH
    # The QTest suites on Qt's offscreen platform and Qt's messages on standard error (Wine passes variables named
    # QT_* only with the prefix WINE, which it strips). That platform reads fonts from one folder only: DejaVu, so that
    # the editor loads Wine's Tahoma itself with the line measures Windows uses, as on Linux.
    export WINEQT_QPA_PLATFORM=offscreen WINEQT_FORCE_STDERR_LOGGING=1
    WINEQT_QPA_FONTDIR="$(winepath -w /usr/share/fonts/truetype/dejavu)"
    export WINEQT_QPA_FONTDIR
fi

# --- tests under Wine: each test program once with all its tests (starting a Wine process per test, as ctest
# does, costs 0.1-0.4 s each); XR_WINDOWS_CTEST=1 runs them through ctest instead.
stage "testing"
status=0
# The XRechnung files and hybrid PDFs the suites write are checked by the conformance kit afterwards (Wine cannot
# start it).
export XR_CONFORMANCE_QUEUE="$BUILD/conformance-queue"
rm -rf "$XR_CONFORMANCE_QUEUE"
if [ "${XR_WINDOWS_CTEST:-0}" = 1 ]; then
    timeout 3600 ctest --test-dir "$BUILD" -j"$JOBS" --output-on-failure --timeout 120 || status=$?
else
    mapfile -t programs < <(find "$BUILD/tests" -name '*_tests.exe' | sort)
    ((${#programs[@]})) || { echo "no test programs in $BUILD/tests"; exit 1; }
    passed=0
    failed=0
    log="$BUILD/last-test-output.txt"
    for program in "${programs[@]}"; do
        rc=0
        (cd "$(dirname "$program")" && timeout 600 wine "$program" --gtest_brief=1 </dev/null 2>&1) | tr -d '\r' \
            | tee "$log" || rc=$?
        # GoogleTest's own summary: "[  PASSED  ] N tests." and "[  FAILED  ] N tests, listed below:".
        passed=$((passed + $(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$log" | head -n 1 | grep . || echo 0)))
        failed=$((failed + $(sed -n 's/^\[  FAILED  \] \([0-9]*\) test.*/\1/p' "$log" | head -n 1 | grep . || echo 0)))
        if ((rc != 0)); then
            echo "** $(basename "$program") failed (exit $rc)"
            status=1
            ((failed > 0)) || failed=1
        fi
    done
fi
# --- the QTest suites of the editor, each program once; QTest writes its report into a file (Wine's console may
# show nothing) whose last line counts: "Totals: 12 passed, 0 failed, 1 skipped, 0 blacklisted, 345ms".
if [ -n "$QT" ] && [ "${XR_WINDOWS_CTEST:-0}" != 1 ]; then
    stage "testing the editor"
    mapfile -t suites < <(find "$BUILD/tests" -name 'tst_*.exe' | sort)
    ((${#suites[@]})) || { echo "no QTest suites in $BUILD/tests"; exit 1; }
    report="$BUILD/last-qtest-report.txt"
    output="$BUILD/last-qtest-output.txt"
    for suite in "${suites[@]}"; do
        rm -f "$report"
        rc=0
        (cd "$(dirname "$suite")" && timeout 600 wine "$suite" -o "$(winepath -w "$report"),txt" </dev/null \
            >"$output" 2>&1) || rc=$?
        totals="$(tr -d '\r' <"$report" 2>/dev/null | sed -n 's/^Totals: //p')"
        if [ -z "$totals" ]; then
            tr -d '\r' <"$output" | tail -n 40
            echo "** $(basename "$suite") ended without a report (exit $rc)"
            status=1
            failed=$((failed + 1))
            continue
        fi
        # The report's failures and warnings, then its totals.
        tr -d '\r' <"$report" | grep -E '^(FAIL!|XPASS|QFATAL|   Loc:|   Actual|   Expected|   Left|   Right|.*failure location)' ||
            true
        echo "$(basename "$suite" .exe): $totals"
        qpassed=$(sed -n 's/^\([0-9]*\) passed.*/\1/p' <<<"$totals")
        qfailed=$(sed -n 's/.*, \([0-9]*\) failed.*/\1/p' <<<"$totals")
        passed=$((passed + qpassed))
        failed=$((failed + qfailed))
        if ((rc != 0 || qfailed > 0)); then
            tr -d '\r' <"$output" | tail -n 40
            echo "** $(basename "$suite") failed (exit $rc)"
            status=1
            ((qfailed > 0)) || failed=$((failed + 1))
        fi
    done
    kit="${XRECHNUNG_CONFORMANCE_DIR:-$(cd .. && pwd)/shared/conformance}"
    mapfile -t invoices < <(find "$XR_CONFORMANCE_QUEUE" \( -name '*.xml' -o -name '*.pdf' \) 2>/dev/null | sort)
    if [ ! -x "$kit/validate" ]; then
        echo "** the conformance kit is missing ($kit): the invoices of the suites are not checked"
        [ "${CI:-}" != true ] || status=1
    elif ((${#invoices[@]} == 0)); then
        echo "** the suites wrote no invoice to check"
        status=1
    else
        for invoice in "${invoices[@]}"; do
            # A hybrid PDF also passes qpdf's check and the kit's PDF/A check.
            if "$kit/validate" -q "$invoice" >/dev/null 2>&1 &&
                { [[ "$invoice" != *.pdf ]] ||
                    { qpdf --check "$invoice" >/dev/null 2>&1 && "$kit/pdfa-check" "$invoice" >/dev/null 2>&1; }; }; then
                passed=$((passed + 1))
            else
                echo "** $(basename "$invoice") fails the conformance check"
                failed=$((failed + 1))
                status=1
            fi
        done
    fi
fi

# --- with XR_SCREENSHOT_DIR: the suites that take pictures once more, drawn by Qt's windows platform in Wine's
# X11 driver on Xvfb (a prefix of its own), so that the Windows look can be compared with the Linux one.
if [ -n "$QT" ] && [ -n "${XR_SCREENSHOT_DIR:-}" ]; then
    stage "screenshots in $XR_SCREENSHOT_DIR"
    mkdir -p "$XR_SCREENSHOT_DIR"
    XR_SCREENSHOT_DIR="$(cd "$XR_SCREENSHOT_DIR" && pwd)"
    command -v xvfb-run >/dev/null || { echo "screenshots need xvfb-run (xvfb, xauth)"; exit 1; }
    (
        export WINEPREFIX="$BUILD/wineprefix-x11" WINEQT_QPA_PLATFORM=windows
        unset WINEQT_QPA_FONTDIR
        timeout 30 wineserver -k >/dev/null 2>&1 || true
        for suite in tst_attachments_frm tst_message_boxes tst_button_registration tst_window_font; do
            program="$(find "$BUILD/tests" -name "$suite.exe" | head -n 1)"
            [ -n "$program" ] || continue
            (cd "$(dirname "$program")" && timeout 600 xvfb-run -a -s '-screen 0 1600x1200x24' \
                wine "$program" -o "$(winepath -w "$BUILD/last-screenshot-report.txt"),txt" </dev/null >/dev/null 2>&1) ||
                echo "** $suite on the windows platform: $(tr -d '\r' <"$BUILD/last-screenshot-report.txt" | tail -n 1)"
        done
        timeout 30 wineserver -k >/dev/null 2>&1 || true
    )
    ls "$XR_SCREENSHOT_DIR"
fi
# --- the package: the programs in Release, the zip and the installer, each checked in a fresh Wine prefix
if [ -n "$QT" ] && [ "${XR_WINDOWS_PACKAGE:-1}" != 0 ]; then
    if build_release && XR_WINDOWS_BUILT=1 timeout 2400 bash scripts/package-windows.sh; then
        [ -z "${passed:-}" ] || passed=$((passed + 1))
    else
        echo "** the package or its installer failed"
        [ -z "${failed:-}" ] || failed=$((failed + 1))
        status=1
    fi
fi
stage "done (exit $status)"
[ -z "${passed:-}" ] || echo "windows: $passed passed, $failed failed"
exit "$status"
