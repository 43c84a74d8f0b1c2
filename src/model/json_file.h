#pragma once

#include <cstdint>
#include <filesystem>

#include "model/json_value.h"

// The largest JSON file the system reads (256 MiB); larger files are refused before a byte is read.
inline constexpr std::uintmax_t kMaxJSONFileBytes = 256u * 1024u * 1024u;
// Whether the file is larger than kMaxJSONFileBytes (false when it is missing or its size is unknown).
[[nodiscard]] bool isJSONFileTooLarge(const std::filesystem::path& path);

// Reads a JSON file (no backup); false when the file is missing, unreadable, too large or not JSON.
[[nodiscard]] bool loadJSONFile(const std::filesystem::path& path, TJSONValue& root);
// Loads the file; when it exists but fails and allowBackup is set, loads its ".~json" twin.
// On failure root is left empty. Returns whether something was loaded.
bool loadJSONFileWithBackup(const std::filesystem::path& path, TJSONValue& root, bool allowBackup);
// Writes the document (folders created). False on failure.
[[nodiscard]] bool saveJSONFile(const std::filesystem::path& path, const TJSONValue& root, bool formatted);
// The ".~json" twin of a settings or order file: same name, extension ".~json".
[[nodiscard]] std::filesystem::path backupPathOf(const std::filesystem::path& path);
