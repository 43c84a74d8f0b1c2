#include "platform/kalmora_install.h"

#include "common/file_routines.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <optional>
#include <system_error>
#include <vector>

#ifndef XR_PROGRAM_VERSION
#error "XR_PROGRAM_VERSION is set by the build"
#endif

namespace {

std::string trimmed(std::string text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// A text value of a registry key; nullopt when the key or value is missing or not text.
std::optional<std::string> readRegistryText(HKEY root, REGSAM view, const char* key, const char* value)
{
    HKEY handle = nullptr;
    if (::RegOpenKeyExA(root, key, 0, KEY_QUERY_VALUE | view, &handle) != ERROR_SUCCESS)
        return std::nullopt;
    std::optional<std::string> result;
    DWORD type = 0;
    DWORD size = 0;
    if (::RegQueryValueExA(handle, value, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
        std::vector<char> buffer(size + 1, '\0');
        if (::RegQueryValueExA(handle, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) ==
            ERROR_SUCCESS) {
            // A stored text need not end with its zero.
            std::string text(buffer.data());
            if (type == REG_EXPAND_SZ) {
                char expanded[MAX_PATH * 2] = {};
                const DWORD length = ::ExpandEnvironmentStringsA(text.c_str(), expanded, sizeof expanded);
                if (length > 0 && length <= sizeof expanded)
                    text = expanded;
            }
            result = text;
        }
    }
    ::RegCloseKey(handle);
    return result;
}

// Kalmora's "InstallLocation": the machine's entry (its own view, then the 32-bit view of a 32-bit installer),
// then the user's.
std::optional<std::string> installLocation()
{
    struct Place
    {
        HKEY root;
        REGSAM view;
    };
    const Place places[] = {{HKEY_LOCAL_MACHINE, 0}, {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY}, {HKEY_CURRENT_USER, 0}};
    for (const Place& place : places) {
        std::optional<std::string> text =
            readRegistryText(place.root, place.view, kKalmoraUninstallKey, "InstallLocation");
        if (text) {
            std::string folder = trimmed(*text);
            // Installers write the value with or without quotes.
            if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"')
                folder = folder.substr(1, folder.size() - 2);
            if (!folder.empty())
                return folder;
        }
    }
    return std::nullopt;
}

} // namespace

std::string fileVersionOf(const std::filesystem::path& executable)
{
    const std::string path = cp1252FromPath(executable);
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0)
        return {};
    std::vector<char> block(size);
    if (!::GetFileVersionInfoA(path.c_str(), 0, size, block.data()))
        return {};
    // The "FileVersion" text of the first language, as Explorer shows it.
    struct Translation
    {
        WORD language;
        WORD codePage;
    };
    Translation* translations = nullptr;
    UINT length = 0;
    if (::VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                         &length) &&
        translations != nullptr && length >= sizeof(Translation)) {
        char query[64];
        std::snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\FileVersion", translations[0].language,
                      translations[0].codePage);
        char* text = nullptr;
        UINT textLength = 0;
        if (::VerQueryValueA(block.data(), query, reinterpret_cast<void**>(&text), &textLength) && text != nullptr &&
            textLength > 0) {
            std::string version = trimmed(std::string(text, strnlen(text, textLength)));
            if (!version.empty())
                return version;
        }
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedLength = 0;
    if (!::VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &fixedLength) || fixed == nullptr ||
        fixedLength < sizeof(VS_FIXEDFILEINFO))
        return {};
    char text[64];
    std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", static_cast<unsigned long>(HIWORD(fixed->dwFileVersionMS)),
                  static_cast<unsigned long>(LOWORD(fixed->dwFileVersionMS)),
                  static_cast<unsigned long>(HIWORD(fixed->dwFileVersionLS)),
                  static_cast<unsigned long>(LOWORD(fixed->dwFileVersionLS)));
    return text;
}

KalmoraInstall findKalmoraInstall()
{
    KalmoraInstall install;
    const std::optional<std::string> location = installLocation();
    if (!location) {
        install.problems.push_back("Kalmora ist nicht installiert (kein Eintrag \"InstallLocation\" in der "
                                   "Registrierung).");
        return install;
    }
    install.folder = pathFromCp1252(*location) / "";
    const std::filesystem::path exe = install.folder / kKalmoraExeName;
    std::error_code error;
    if (!std::filesystem::is_regular_file(exe, error)) {
        install.problems.push_back("Das Programm \"" + cp1252FromPath(exe) + "\" fehlt.");
        return install;
    }
    install.version = fileVersionOf(exe);
    if (install.version.empty())
        install.problems.push_back("Die Version von \"" + cp1252FromPath(exe) + "\" kann nicht gelesen werden.");
    else if (!isRecentKalmoraVersion(install.version))
        install.problems.push_back("Kalmora ist zu alt (Version " + install.version +
                                   "), bitte aktualisieren Sie Kalmora.");
    return install;
}

std::string programVersion()
{
    char path[MAX_PATH + 1] = {};
    const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        std::string version = fileVersionOf(pathFromCp1252(std::string(path, length)));
        if (!version.empty())
            return version;
    }
    return XR_PROGRAM_VERSION;
}
