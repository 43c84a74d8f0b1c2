#pragma once

#include <string>
#include <string_view>

// The file name of the instance lock NAME on POSIX: "instance-", the name's letters, digits, "-" and "_" (others
// as "_", at most 48), "-", 16 hex digits of a hash of the whole name, ".lock". Never a path: the name cannot
// reach outside the folder, and names that differ only in other characters get different files.
[[nodiscard]] std::string instanceLockFileName(std::string_view name);
// 16 hex digits of a stable 64-bit hash of the text (FNV-1a), the same on every system and in every run.
[[nodiscard]] std::string instanceNameHashText(std::string_view text);
