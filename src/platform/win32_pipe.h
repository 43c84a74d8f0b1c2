#pragma once

// Pipe names and handles of the Win32 pipes, shared by the platform's pipe client and the test kit's pipe server
// (Windows only; include after windows.h).

#include "platform/pipe_types.h"

#include <string>
#include <string_view>

// True for a name that "\\.\pipe\" can be followed by: the system takes any character there, but an empty name
// names no pipe and a NUL would cut the name short.
inline bool isValidWin32PipeName(std::string_view name)
{
    return !name.empty() && name.find('\0') == std::string_view::npos;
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
