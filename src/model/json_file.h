#pragma once

#include <filesystem>

class TJSONValue;

// Reads a JSON file (no backup); false when the file is missing, unreadable or not JSON.
[[nodiscard]] bool LoadJSONFile(const std::filesystem::path& path, TJSONValue& root);
// Loads the file; when it exists but fails and allowBackup is set, loads its ".~json" twin.
// On failure root is left empty. Returns whether something was loaded.
bool LoadJSONFileWithBackup(const std::filesystem::path& path, TJSONValue& root, bool allowBackup);
// Writes the document (folders created). False on failure.
[[nodiscard]] bool SaveJSONFile(const std::filesystem::path& path, const TJSONValue& root, bool formatted);
// The ".~json" twin of a settings or order file: same name, extension ".~json".
[[nodiscard]] std::filesystem::path BackupPathOf(const std::filesystem::path& path);
