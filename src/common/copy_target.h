#pragma once

#include <filesystem>

// Makes way for copying a file over an existing target where the standard library cannot overwrite it: on
// Windows another file in the way is removed; elsewhere nothing happens. Never throws.
void clearCopyTarget(const std::filesystem::path& from, const std::filesystem::path& to);
