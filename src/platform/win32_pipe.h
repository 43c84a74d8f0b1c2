#pragma once

// Pipe names and handles of the Win32 pipes, shared by the platform's pipe client and the test kit's pipe server
// (Windows only; include after windows.h).

#include "platform/pipe_types.h"

#include <string>
#include <string_view>

// True for a name that "\\.\pipe\" can be followed by without leaving the pipes: Windows takes "/", "\" and
// dots there, but turns "/" into "\" and resolves "." and ".." parts of the path before it opens it, so no part
// may be "." or ".."; an empty name names no pipe, and a NUL would cut the name short.
inline bool isValidWin32PipeName(std::string_view name)
{
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return false;
    std::string_view::size_type start = 0;
    for (;;) {
        const std::string_view::size_type end = name.find_first_of("\\/", start);
        const std::string_view part = name.substr(start, end == std::string_view::npos ? end : end - start);
        if (part == "." || part == "..")
            return false;
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

inline std::string pipePath(std::string_view name)
{
    return std::string("\\\\.\\pipe\\") + std::string(name);
}

inline HANDLE asHandle(PipeHandle handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

inline PipeHandle fromHandle(HANDLE handle)
{
    return reinterpret_cast<PipeHandle>(handle);
}
