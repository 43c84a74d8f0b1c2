#pragma once

// Pipe names and handles of the Win32 pipes, shared by the platform's pipe client and the test kit's pipe server
// (Windows only; include after windows.h).

#include "platform/pipe_types.h"

#include <string>
#include <string_view>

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
