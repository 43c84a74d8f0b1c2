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
// A path with this system's folder separators: on Windows every "/" made "\"; elsewhere the path unchanged.
[[nodiscard]] std::string withNativeSeparators(std::string path);
