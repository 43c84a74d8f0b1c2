#pragma once

#include <filesystem>

// Deletes a file that Kalmora answered with (an order document it wrote for this program), but only a
// regular file inside the program temporary folder: an answer naming anything else (a folder, a FIFO, a link,
// a database file elsewhere) is left alone. With retries up to 100 tries 100 ms apart, else once. Never raises.
void deleteAnsweredFile(const std::filesystem::path& path, bool withRetries);
// Whether deleteAnsweredFile would delete the file.
[[nodiscard]] bool isDeletableAnsweredFile(const std::filesystem::path& path);
