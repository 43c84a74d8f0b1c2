#include "mail/mail_program.h"

#include "common/file_routines.h"
#include "common/folder_end.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <vector>

namespace {

class SystemMailProgram final : public IMailProgram
{
public:
    bool isRunning() override
    {
        const std::string windowClass = mailSettings().program.windowClass;
        return ::FindWindowA(windowClass.c_str(), nullptr) != nullptr;
    }

    bool start(const std::filesystem::path& program) override
    {
        std::string commandLine = "\"" + cp1252FromPath(program) + "\"";
        std::vector<char> buffer(commandLine.begin(), commandLine.end());
        buffer.push_back('\0');
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_SHOWMINIMIZED;
        PROCESS_INFORMATION process{};
        if (!::CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
            return false;
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        return true;
    }
};

} // namespace

IMailProgram& systemMailProgram()
{
    static SystemMailProgram program;
    return program;
}

std::string MailProgramFolder()
{
    const std::string key =
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + mailSettings().program.installerId + "_is1";
    HKEY handle = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS)
        return {};
    std::string folder;
    DWORD type = 0;
    DWORD size = 0;
    if (::RegQueryValueExA(handle, "InstallLocation", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
        std::vector<char> buffer(size + 1, '\0');
        if (::RegQueryValueExA(handle, "InstallLocation", nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                               &size) == ERROR_SUCCESS)
            folder = buffer.data(); // a stored text need not end with its zero
    }
    ::RegCloseKey(handle);
    return withWindowsFolderEnd(folder);
}

std::filesystem::path mailProgramFile()
{
    const std::string folder = MailProgramFolder();
    return pathFromCp1252(folder + mailSettings().program.programFile);
}
