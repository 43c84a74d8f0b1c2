#pragma once

#include <filesystem>

// The program temporary folder, created on use: "%TEMP%\KMTempDir\" on Windows,
// "${TMPDIR:-/tmp}/KMTempDir-<uid>/" with mode 0700 elsewhere.
// The path ends with the separator. Throws EKMError when the folder cannot be made, is not a folder, is a
// symbolic link or belongs to another user; an own folder with wider permissions is narrowed to 0700.
[[nodiscard]] std::filesystem::path programTempFolder();
