#pragma once

#include <string>
#include <string_view>

// The Windows form of a folder text: a backslash appended unless it is empty or ends with ":" or "\"; a single
// drive letter gets ":\".
[[nodiscard]] std::string withWindowsFolderEnd(std::string_view folder);
// The POSIX form: "/" appended unless it is empty or ends with "/".
[[nodiscard]] std::string withPosixFolderEnd(std::string_view folder);
// The folder end of this system's form (one of the two above).
[[nodiscard]] std::string withFolderEnd(std::string_view folder);
