#include "common/temp_folder.h"

#include "common/error.h"

#include <string>

#include <windows.h>

std::filesystem::path programTempFolder()
{
    char buffer[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathA(static_cast<DWORD>(sizeof buffer), buffer);
    if (length == 0 || length > MAX_PATH)
        throw EKMError("Der tempor\xe4re Ordner von Windows kann nicht ermittelt werden.");
    // GetTempPathA ends the folder with a backslash.
    const std::string folder = std::string(buffer, length) + "KMTempDir\\";
    if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        throw EKMError("Der tempor\xe4re Programmordner \"" + folder + "\" kann nicht angelegt werden.");
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        throw EKMError("Der tempor\xe4re Programmordner \"" + folder + "\" ist kein Ordner.");
    return std::filesystem::path(folder);
}
