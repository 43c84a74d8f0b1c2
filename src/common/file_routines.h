#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/retry_wait.h"

// File names inside the core are Windows-1252 text; this turns one into a path of the file system
// (UTF-8 on POSIX, where a backslash also becomes "/"; the bytes as the "A" functions take them on Windows).
[[nodiscard]] std::filesystem::path pathFromCp1252(std::string_view name);
// The path as Windows-1252 text; characters the code page lacks (or invalid UTF-8 on POSIX) become '?'.
[[nodiscard]] std::string cp1252FromPath(const std::filesystem::path& path);

// Every routine below refuses a path with a NUL character at once (it would name another file).

// Writes the bytes to the file, creating missing folders; up to 100 tries, 100 ms apart (none more when a
// folder stands in the file's place). The bytes go into a
// new file beside it that then replaces it: a symbolic link of that name is replaced by the file, never
// followed, and a crash never leaves half a file.
[[nodiscard]] bool saveFileBytes(const std::filesystem::path& path, std::string_view bytes);
// Reads the whole file; up to 100 tries, 100 ms apart, when the file exists but cannot be read.
// Missing file, something that is no regular file (folder, FIFO, device): std::nullopt at once.
[[nodiscard]] std::optional<std::string> readFileBytes(const std::filesystem::path& path);
// Deletes the file (a symbolic link itself, never its target); with retries up to 100 tries 100 ms apart,
// else once. A missing file counts as deleted; a folder of that name is never removed and counts as a failure.
bool deleteFileRetry(const std::filesystem::path& path, bool withRetries);
// Copies a file over any existing target, creating the target folder; up to 10 tries, waiting 100 ms
// after the first failure and 100 ms longer after each further one. The target is replaced as by
// saveFileBytes (a link there is not followed); the source must be a regular file.
[[nodiscard]] bool copyFileRetry(const std::filesystem::path& from, const std::filesystem::path& to);
