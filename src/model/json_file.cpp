#include "model/json_file.h"

#include <optional>
#include <string>
#include <system_error>

#include "common/file_routines.h"
#include "model/json_parser.h"

bool IsJSONFileTooLarge(const std::filesystem::path& path)
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    return !ec && size > kMaxJSONFileBytes;
}

bool LoadJSONFile(const std::filesystem::path& path, TJSONValue& root)
{
    root.Clear();
    if (IsJSONFileTooLarge(path))
        return false;
    const std::optional<std::string> bytes = readFileBytes(path);
    return bytes && ParseJSON(*bytes, root).ok;
}

bool LoadJSONFileWithBackup(const std::filesystem::path& path, TJSONValue& root, bool allowBackup)
{
    root.Clear();
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec))
        return false; // a missing file is no failure that the twin could repair
    if (LoadJSONFile(path, root))
        return true;
    // The twin is tried once; its own twin would be itself.
    const std::filesystem::path twin = BackupPathOf(path);
    if (allowBackup && twin != path && std::filesystem::exists(twin, ec) && LoadJSONFile(twin, root))
        return true;
    root.Clear();
    return false;
}

bool SaveJSONFile(const std::filesystem::path& path, const TJSONValue& root, bool formatted)
{
    return saveFileBytes(path, root.ToJSON(formatted));
}

std::filesystem::path BackupPathOf(const std::filesystem::path& path)
{
    std::filesystem::path twin = path;
    twin.replace_extension(".~json");
    return twin;
}
