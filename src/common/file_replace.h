#pragma once

#include <filesystem>
#include <string_view>

// The two system calls behind saving a file without following links: a file created new (never an existing
// file or link of that name) and a rename that puts it in place of the target, replacing the target's
// directory entry (a link there is replaced, not followed).

// Who may read a file created new: whom the system's defaults allow, or its owner alone (POSIX: mode 0600 from
// the first byte on, whatever the umask; Windows: the rights of the folder, as for every file).
enum class NewFileAccess
{
    Default,
    OwnerOnly
};

// Creates the file new and writes all bytes to disk (writes cut short by a signal are resumed); false (and
// nothing left behind) when the name exists or writing fails.
[[nodiscard]] bool writeNewFile(const std::filesystem::path& path, std::string_view bytes,
                                NewFileAccess access = NewFileAccess::Default);
// Renames from over to in one step, replacing a file or link named to; false on failure.
[[nodiscard]] bool replaceFileWith(const std::filesystem::path& from, const std::filesystem::path& to);
