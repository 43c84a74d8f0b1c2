#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// What this system needs to know about Kalmora's installation and its own version.
//
// Windows: Kalmora's program folder is the "InstallLocation" of its uninstall entry (kKalmoraUninstallKey below
// HKEY_LOCAL_MACHINE, its 32-bit view, then HKEY_CURRENT_USER; only read), its version the file version of
// "Kalmora.exe" there. POSIX: the folder named by the environment variable KALMORA_HOME, its version the first
// line of "version.txt" there.

// The uninstall entry of Kalmora's installer.
inline constexpr const char* kKalmoraUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kalmora";
// Kalmora's main executable in its program folder (Windows).
inline constexpr const char* kKalmoraExeName = "Kalmora.exe";
// Kalmora's version file in its program folder (POSIX).
inline constexpr const char* kKalmoraVersionFileName = "version.txt";
// The environment variable naming Kalmora's program folder (POSIX).
inline constexpr const char* kKalmoraHomeVariable = "KALMORA_HOME";

// Kalmora's installation as found: its program folder (with a trailing separator, empty when not found), its
// version text (empty when not found) and one German line per problem; usable when there is no problem.
struct KalmoraInstall
{
    std::filesystem::path folder;
    std::string version;
    std::vector<std::string> problems;

    [[nodiscard]] bool usable() const { return problems.empty(); }
};

// Looks for Kalmora's installation and checks that it is recent enough for the button registration. Never throws.
[[nodiscard]] KalmoraInstall findKalmoraInstall();

// True when the digits of the version text, read as one number without the points, exceed 60012537. Any
// number of digits; other characters are ignored; no digits at all is not recent.
[[nodiscard]] bool isRecentKalmoraVersion(std::string_view version);

// The file version of an executable's version resource ("FileVersion" text, else the four numbers of the fixed
// part), trimmed; empty when it has none or on POSIX.
[[nodiscard]] std::string fileVersionOf(const std::filesystem::path& executable);

// This program's version: its own version resource on Windows, else the build's version ("major.minor.patch.tweak").
[[nodiscard]] std::string programVersion();
