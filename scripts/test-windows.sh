#!/usr/bin/env bash
# Windows build of the core: cross-compiles with mingw-w64 and runs the test programs under Wine, headless.
# Installs what is missing (Debian 12), builds in build/windows (or $XR_WINDOWS_BUILD_DIR) with a private Wine
# prefix inside it, and exits non-zero when the build or a test fails. Every stage has a time limit.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD="${XR_WINDOWS_BUILD_DIR:-build/windows}"
JOBS="${XR_WINDOWS_JOBS:-2}"

stage() { printf '== %s (%ds)\n' "$1" "$SECONDS"; }

# --- packages: the cross compiler (posix thread model), Wine without its desktop recommends, googletest sources
packages=(g++-mingw-w64-x86-64-posix wine wine64 cmake ninja-build googletest)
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
    timeout 300 wine wineboot -i </dev/null >/dev/null 2>&1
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

# --- configure and build (the core libraries, xrechnung-cli and the GoogleTest programs)
stage "configuring"
timeout 300 cmake --preset windows -B "$BUILD" >/dev/null
stage "building"
timeout 3600 cmake --build "$BUILD" -j"$JOBS"

# --- tests under Wine: each test program once with all its tests (starting a Wine process per test, as ctest
# does, costs 0.1-0.4 s each); XR_WINDOWS_CTEST=1 runs them through ctest instead.
stage "testing"
status=0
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
stage "done (exit $status)"
[ -z "${passed:-}" ] || echo "windows: $passed passed, $failed failed"
exit "$status"
