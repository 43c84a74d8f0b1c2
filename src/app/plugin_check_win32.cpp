/*
 * Checks on Windows, before QApplication exists, that the window system plugin "qwindows.dll" can
 * be found, and otherwise shows a German error box and gives false. A platform other than
 * "windows" or any plugin path set in the environment is left to Qt. Otherwise it looks for
 * "platforms" beside the program and under the plugins folder of the loaded Qt6Core.dll.
 */
#include "app/plugin_check.h"

#include <QString>

#include <windows.h>

#include <filesystem>
#include <string>

#include "app/start_up.h"
#include "common/application_title.h"

namespace {

// The folder of a module of this process; empty when it is not loaded.
std::filesystem::path moduleFolder(const wchar_t* module)
{
    HMODULE handle = ::GetModuleHandleW(module);
    // A null name asks for the program itself, whose handle GetModuleFileNameW also accepts as
    // null; only a named module that is not loaded gives no folder.
    if (module != nullptr && handle == nullptr)
        return {};
    wchar_t path[MAX_PATH * 4] = {};
    const DWORD length = ::GetModuleFileNameW(handle, path, static_cast<DWORD>(std::size(path)));
    // A length equal to the buffer size means the path was cut off, so it gives no folder.
    if (length == 0 || length >= std::size(path))
        return {};
    return std::filesystem::path(path).parent_path();
}

} // namespace

bool checkWindowSystemPlugin()
{
    // Tests and special starts choose another platform (offscreen); its plugin is Qt's concern.
    wchar_t platform[64] = {};
    const DWORD length =
        ::GetEnvironmentVariableW(L"QT_QPA_PLATFORM", platform, static_cast<DWORD>(std::size(platform)));
    // When the value does not fit, the length is the size needed and the compared text is empty,
    // which differs from "windows": a 100-character value gives 101 and the check passes.
    if (length > 0 && std::wstring(platform, length < std::size(platform) ? length : 0) != L"windows")
        return true;
    // Only whether either variable is set matters: a length above zero means it is.
    if (::GetEnvironmentVariableW(L"QT_PLUGIN_PATH", nullptr, 0) > 0 ||
        ::GetEnvironmentVariableW(L"QT_QPA_PLATFORM_PLUGIN_PATH", nullptr, 0) > 0)
        return true;
    std::error_code error;
    const std::filesystem::path places[] = {moduleFolder(nullptr) / L"platforms",
                                            moduleFolder(L"Qt6Core.dll") / L".." / L"plugins" / L"platforms"};
    for (const std::filesystem::path& place : places)
        if (!place.empty() && std::filesystem::is_regular_file(place / L"qwindows.dll", error))
            return true;
    const QString text = QStringLiteral("XRechnung kann nicht starten: Im Programmordner fehlt die Datei "
                                        "\"platforms\\qwindows.dll\". Bitte das Archiv des Programms vollständig neu "
                                        "entpacken.");
    reportTestEvent(QStringLiteral("STARTFEHLER ") + text);
    const QString caption = QString::fromLatin1(kApplicationTitle);
    ::MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text.utf16()),
                  reinterpret_cast<const wchar_t*>(caption.utf16()), MB_OK | MB_ICONERROR);
    return false;
}
