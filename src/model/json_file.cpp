/*
 * Reads and writes JSON documents as files. A size cap is checked before any byte is read, and a
 * ".~json" twin is tried when the main file exists but will not load. Parsing goes through
 * parseJSON, and writing goes through root.toJSON and saveFileBytes.
 */
#include "model/json_file.h"

#include <optional>
#include <string>
#include <system_error>

#include "common/file_routines.h"
#include "model/json_parser.h"

bool isJSONFileTooLarge(const std::filesystem::path& path)
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // A missing file or an unknown size counts as not too large, which leaves the read itself to
    // fail.
    return !ec && size > kMaxJSONFileBytes;
}

bool loadJSONFile(const std::filesystem::path& path, TJSONValue& root)
{
    root.clear();
    if (isJSONFileTooLarge(path))
        return false;
    const std::optional<std::string> bytes = readFileBytes(path);
    return bytes && parseJSON(*bytes, root).ok;
}

bool loadJSONFileWithBackup(const std::filesystem::path& path, TJSONValue& root, bool allowBackup)
{
    root.clear();
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec))
        return false; // a missing file is no failure that the twin could repair
    if (loadJSONFile(path, root))
        return true;
    // The twin is tried once; its own twin would be itself.
    const std::filesystem::path twin = backupPathOf(path);
    // twin equals path when the file already ends in ".~json": "a.~json" maps to itself, so the
    // same file is not read twice.
    if (allowBackup && twin != path && std::filesystem::exists(twin, ec) && loadJSONFile(twin, root))
        return true;
    root.clear();
    return false;
}

bool saveJSONFile(const std::filesystem::path& path, const TJSONValue& root, bool formatted)
{
    return saveFileBytes(path, root.toJSON(formatted));
}

std::filesystem::path backupPathOf(const std::filesystem::path& path)
{
    std::filesystem::path twin = path;
    twin.replace_extension(".~json");
    return twin;
}
