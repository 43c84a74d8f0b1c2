#include "common/temp_folder.h"

#include "common/cp1252_literal.h"
#include "common/error.h"

#include <string>

#include <windows.h>

namespace {

// True when the path names an existing folder.
bool isFolder(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Creates the folder and every missing folder above it; false when one of them cannot be made.
bool createFolderWithParents(const std::string& folder)
{
    // Each prefix that ends before a separator names a folder on the way down; the drive ("C:") and the
    // server and share of a UNC path ("\\srv\share") are not created, they only exist or not.
    std::string::size_type start = 0;
    if (folder.rfind("\\\\", 0) == 0) {
        const std::string::size_type server = folder.find('\\', 2);
        start = server == std::string::npos ? folder.size() : folder.find('\\', server + 1);
        if (start == std::string::npos)
            start = folder.size();
    } else if (folder.size() >= 2 && folder[1] == ':') {
        start = 2;
    }
    std::string::size_type end = start;
    do {
        end = folder.find_first_of("\\/", end + 1);
        const std::string part = folder.substr(0, end);
        if (!isFolder(part) && !CreateDirectoryA(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    } while (end != std::string::npos);
    return true;
}

} // namespace

std::filesystem::path programTempFolder()
{
    char buffer[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathA(static_cast<DWORD>(sizeof buffer), buffer);
    if (length == 0 || length > MAX_PATH)
        throw EKMError("Der temporäre Ordner von Windows kann nicht ermittelt werden."_cp1252);
    // GetTempPathA ends the folder with a backslash. The temporary folder itself may be missing too (TMP set to a
    // folder that was removed), so every missing folder on the way is created.
    const std::string folder = std::string(buffer, length) + "KMTempDir\\";
    if (!isFolder(folder) && !createFolderWithParents(folder.substr(0, folder.size() - 1)) && !isFolder(folder))
        throw EKMError("Der temporäre Programmordner \""_cp1252 + folder + "\" kann nicht angelegt werden.");
    if (!isFolder(folder))
        throw EKMError("Der temporäre Programmordner \""_cp1252 + folder + "\" ist kein Ordner.");
    return std::filesystem::path(folder);
}
