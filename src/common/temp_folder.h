#pragma once

#include <filesystem>

// The program temporary folder, created on use: "%TEMP%\KMTempDir\" on Windows,
// "${TMPDIR:-/tmp}/KMTempDir-<uid>/" with mode 0700 elsewhere.
// Throws EKMError when the folder cannot be made or belongs to another user.
[[nodiscard]] std::filesystem::path programTempFolder();
