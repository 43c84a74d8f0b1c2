/*
 * Finds the installation on Windows through the InstallLocation value of the uninstall registry
 * key and checks that the executable exists there. It then reads the version from the executable's
 * version resource with fileVersionOf. That function prefers the FileVersion string of the first
 * listed translation, falls back to the four numbers of the fixed version block, and gives an
 * empty string when neither can be read. programVersion applies the same reader to the running
 * executable and falls back to the build's version text.
 */
#include "platform/kalmora_install.h"

#include "common/file_routines.h"
#include "common/text_scan.h"
#include "platform/registry.h"

#include <windows.h>

#include <cstdio>
#include <optional>
#include <system_error>
#include <vector>

#ifndef XR_PROGRAM_VERSION
#error "XR_PROGRAM_VERSION is set by the build"
#endif

namespace {

// Kalmora's "InstallLocation": the machine's entry (its own view, then the 32-bit view of a 32-bit installer),
// then the user's.
std::optional<std::string> installLocation()
{
    struct Place
    {
        RegistryHive hive;
        bool view32;
    };
    // The first non-empty value wins in this order, so a machine-wide entry hides a per-user one.
    const Place places[] = {
        {RegistryHive::LocalMachine, false}, {RegistryHive::LocalMachine, true}, {RegistryHive::CurrentUser, false}};
    for (const Place& place : places) {
        std::optional<std::string> text =
            readRegistryText(place.hive, place.view32, kKalmoraUninstallKey, "InstallLocation");
        if (text) {
            std::string folder(trimControls(*text));
            // Installers write the value with or without quotes.
            if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"')
                folder = folder.substr(1, folder.size() - 2);
            // A value that is empty after trimming and unquoting, such as a lone pair of quotes,
            // falls through to the next place.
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
    // A size of 0 means the file has no version resource or cannot be read. The second output of
    // the call is not used.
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
    // The Translation block is an array of language and code-page pairs. The length check ensures
    // that at least one whole pair exists before translations[0] is read.
    if (::VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                         &length) &&
        translations != nullptr && length >= sizeof(Translation)) {
        char query[64];
        // Each word is printed as four lowercase hex digits, so language 0x0409 with code page
        // 0x04e4 gives the key 040904e4.
        std::snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\FileVersion", translations[0].language,
                      translations[0].codePage);
        char* text = nullptr;
        UINT textLength = 0;
        if (::VerQueryValueA(block.data(), query, reinterpret_cast<void**>(&text), &textLength) && text != nullptr &&
            textLength > 0) {
            // strnlen stops at the first NUL within textLength, so a terminator counted in the
            // length does not become part of the string.
            std::string version(trimControls(std::string_view(text, strnlen(text, textLength))));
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
    // The empty element adds a trailing separator, so the executable name can be joined directly.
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
    // A null module gives the running executable's path. A length of MAX_PATH means the path was
    // cut off, so only shorter results are used.
    const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        std::string version = fileVersionOf(pathFromCp1252(std::string(path, length)));
        if (!version.empty())
            return version;
    }
    return XR_PROGRAM_VERSION;
}
