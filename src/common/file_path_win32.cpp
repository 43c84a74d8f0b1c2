#include "common/file_routines.h"

#include <windows.h>

std::filesystem::path pathFromCp1252(std::string_view name)
{
    // The core's bytes are the file name as the "A" functions take it.
    const std::string bytes(name);
    if (bytes.empty())
        return {};
    const int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), length);
    return std::filesystem::path(wide);
}

std::string cp1252FromPath(const std::filesystem::path& path)
{
    const std::wstring& wide = path.native();
    if (wide.empty())
        return {};
    // Characters that the code page cannot hold become '?', as the "A" functions would show them.
    const int length =
        WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, "?", nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(), length, "?", nullptr);
    return bytes;
}
