#pragma once

#include <filesystem>
#include <string_view>

// The two system calls behind saving a file without following links: a file created new (never an existing
// file or link of that name) and a rename that puts it in place of the target, replacing the target's
// directory entry (a link there is replaced, not followed).

// Creates the file new and writes all bytes to disk; false (and nothing left behind) when the name exists or
// writing fails.
[[nodiscard]] bool writeNewFile(const std::filesystem::path& path, std::string_view bytes);
// Renames from over to in one step, replacing a file or link named to; false on failure.
[[nodiscard]] bool replaceFileWith(const std::filesystem::path& from, const std::filesystem::path& to);
