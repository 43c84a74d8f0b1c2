# Helpers of the package's checks under Wine (sourced by scripts/package-windows.sh and
# scripts/check-windows-setup.sh): a fresh Wine prefix, and a program started until a line of its output shows.

# Makes a fresh Wine prefix in FOLDER (whatever was there goes) with Wine's null graphics driver (real windows of
# Qt's "windows" platform, FindWindow and EnumWindows without an X server) and one persistent wineserver detached
# from the script's output; ends every Wine process of it when the script exits.
fresh_wine_prefix() {
    export WINEPREFIX="$1"
    export WINEDEBUG=-all,err+module
    # No Mono/Gecko installer, and no menu entries or file types of the Linux desktop for the Start menu links
    # and file types that an installer makes.
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    export LANG=C.UTF-8                       # names with umlauts reach Wine's programs whole
    unset DISPLAY WAYLAND_DISPLAY WINEPATH WINEQT_QPA_PLATFORM WINEQT_QPA_FONTDIR
    timeout 30 wineserver -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    trap 'timeout 30 wineserver -k >/dev/null 2>&1 || true' EXIT
    # A first boot now and then ends with "could not load kernel32.dll" under load: once more afresh.
    if ! timeout 300 wine wineboot -i </dev/null >/dev/null 2>&1; then
        timeout 30 wineserver -k >/dev/null 2>&1 || true
        rm -rf "$WINEPREFIX"
        timeout 300 wine wineboot -i </dev/null >/dev/null 2>&1
    fi
    # A session reads the driver when it starts: the server that set it is ended (and waited for).
    timeout 120 wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
    timeout 30 wineserver -k >/dev/null 2>&1 || true
    timeout 60 wineserver -w
    wineserver -p </dev/null >/dev/null 2>&1
    timeout 120 wine cmd /c exit </dev/null >/dev/null 2>&1
}

# expect_line WHAT EXPECT LIMIT FOLDER LOG PROGRAM [ARGUMENTS...]: starts the program under Wine in FOLDER with the
# editor's event lines on, its output in LOG; waits until a line matches EXPECT or the program ends (at most LIMIT
# seconds), then ends the editor and Kalmora. Fails with the program's output otherwise.
expect_line() {
    local what="$1" expect="$2" limit="$3" folder="$4" log="$5"
    shift 5
    : >"$log"
    (cd "$folder" && XR_TEST_EVENTS=1 timeout "$limit" wine "$@" </dev/null >"$log" 2>&1) &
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
    end_editor
    wait "$runner" 2>/dev/null || true
    if ((found != 0)); then
        echo "** $what: no line matching '$expect'"
        tr -d '\r' <"$log" | tail -n 20
        return 1
    fi
    echo "$what: $(tr -d '\r' <"$log" | grep -E "$expect" | head -n 1)"
}

# Ends every editor and Kalmora of the prefix.
end_editor() {
    wine taskkill /f /im xrechnung.exe </dev/null >/dev/null 2>&1 || true
    wine taskkill /f /im Kalmora.exe </dev/null >/dev/null 2>&1 || true
}
