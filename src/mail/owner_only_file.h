#pragma once

#include <filesystem>
#include <string_view>

// Writes the bytes into a new file beside the target, readable only by its owner (mode 0600 on POSIX; on
// Windows the private program temporary folder's rights), which then replaces the target. One try; false on
// failure (nothing left behind).
[[nodiscard]] bool saveOwnerOnlyFile(const std::filesystem::path& path, std::string_view bytes);
