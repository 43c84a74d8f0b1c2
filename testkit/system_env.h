#pragma once

// What tests need to know of or change in the system they run on, one file per system.

#include <filesystem>
#include <string>
#include <vector>

// True on Windows, for the few expectations that differ by system.
[[nodiscard]] bool onWindows();
// The environment variables that name the system's temporary folder, the first read first (TMPDIR; TMP and TEMP on
// Windows).
[[nodiscard]] std::vector<std::string> temporaryFolderVariables();
// Where tests make their scratch folders: /tmp on POSIX (short enough for socket paths below it whatever TMPDIR
// says), the system's temporary folder on Windows.
[[nodiscard]] std::filesystem::path scratchBase();
// Sets an environment variable of this process.
void setEnvironmentVariable(const std::string& name, const std::string& value);
// Removes an environment variable of this process.
void unsetEnvironmentVariable(const std::string& name);
// Creates a FIFO (a named pipe in the file system) at the path; false where it cannot be made or the system has
// none (Windows).
[[nodiscard]] bool makeFifo(const std::filesystem::path& path);
