#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Windows error codes used by the pipe link (also on POSIX, where system errors are mapped to them).
inline constexpr std::uint32_t kErrorSuccess = 0;
inline constexpr std::uint32_t kErrorFileNotFound = 2; // no server offers the pipe
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorInvalidHandle = 6;
inline constexpr std::uint32_t kErrorNotEnoughMemory = 8;
inline constexpr std::uint32_t kErrorInvalidData = 13; // a length on the pipe that cannot be right
inline constexpr std::uint32_t kErrorGenFailure = 31;  // any other system failure
inline constexpr std::uint32_t kErrorBrokenPipe = 109; // the other end closed (read)
inline constexpr std::uint32_t kErrorSemTimeout = 121;
inline constexpr std::uint32_t kErrorInvalidName = 123; // a pipe name the system cannot take
inline constexpr std::uint32_t kErrorFilenameTooLong = 206;
inline constexpr std::uint32_t kErrorPipeBusy = 231; // all pipe instances busy (a full backlog)
inline constexpr std::uint32_t kErrorNoData = 232;   // the other end closed (write)
inline constexpr std::uint32_t kErrorMoreData = 234;
inline constexpr std::uint32_t kWaitTimeout = 258; // a time limit ran out

// A pipe end or listener: a file descriptor on POSIX, a HANDLE on Windows.
using PipeHandle = std::intptr_t;
inline constexpr PipeHandle kInvalidPipeHandle = -1;

// Outcome of opening or accepting a pipe: a valid handle, or kInvalidPipeHandle and the error.
struct PipeOpenResult
{
    PipeHandle handle = kInvalidPipeHandle;
    std::uint32_t error = kErrorSuccess;
};

// Outcome of one read or write: ok, or the error; bytes moved in either case.
struct PipeIoResult
{
    bool ok = false;
    std::size_t bytes = 0;
    std::uint32_t error = kErrorSuccess;
};

// True for a pipe name that can be a POSIX socket file name inside the pipes folder without reaching outside it:
// not empty, no "/", "\", "..", or NUL.
[[nodiscard]] bool isValidSocketPipeName(std::string_view name);
