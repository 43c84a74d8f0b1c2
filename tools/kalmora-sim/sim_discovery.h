#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Kalmora's discovery file as its servers keep it: one pipe name per line, CR LF, one line per running
// instance. Changes are made under an exclusive lock and replace the file atomically, so readers never see
// half a file and two stand-ins never lose each other's lines.

// Appends the pipe name as a new last line. Throws EKMError when the file cannot be written.
void addDiscoveryLine(const std::filesystem::path& discoveryFile, const std::string& pipeName);
// Removes the first line equal to the pipe name; a missing file or line is no error. Never throws.
void removeDiscoveryLine(const std::filesystem::path& discoveryFile, const std::string& pipeName) noexcept;
// The lines of the file (without line ends); empty for a missing file.
[[nodiscard]] std::vector<std::string> readDiscoveryLines(const std::filesystem::path& discoveryFile);
