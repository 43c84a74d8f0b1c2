#pragma once

#include <filesystem>
#include <string>
#include <vector>

// A file handed to the desktop's file manager as its shell items (Windows: item ID lists of the shell
// namespace). POSIX desktops take files as URLs instead; there both functions do nothing.

// The clipboard format "Shell IDList Array" naming file: a CIDA with one item, the absolute ID list of the
// file's folder followed by the file's ID list relative to that folder, so Explorer can paste the file. Empty
// when the shell does not know the file (it must exist) and on POSIX. Never throws.
[[nodiscard]] std::string shellIdListArray(const std::filesystem::path& file);

// The same for several files: the item lists relative to their folder when all lie in one folder, else the
// desktop's empty list followed by each file's absolute list. Empty when the shell does not know one of them,
// for no files and on POSIX. Never throws.
[[nodiscard]] std::string shellIdListArray(const std::vector<std::filesystem::path>& files);

// Opens Explorer on the file's folder with the file selected and returns at once; false when the shell does
// not know the file or Explorer could not be asked, and always on POSIX. Never throws.
bool showFileSelected(const std::filesystem::path& file);
